#include "spin_edit.h"

#include "beep.h"
#include "str_to_int.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cstdint>

namespace vcl {

TSpinEdit::TSpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // Text can come in by typing (filtered) or by pasting (not filtered), but
    // not by dragging, as in the platform's edit fields.
    lineEdit()->setAcceptDrops(false);
    setCorrectionMode(CorrectToPreviousValue);
}

void TSpinEdit::SetMaxLength(int length)
{
    lineEdit()->setMaxLength(length > 0 ? length : 32767);
}

int TSpinEdit::Value() const
{
    return StrToInt(Text()).value_or(minValue_);
}

void TSpinEdit::SetValue(std::int64_t value)
{
    SetText(QString::number(CheckValue(value)));
}

QString TSpinEdit::Text() const
{
    return lineEdit()->text();
}

void TSpinEdit::SetText(const QString &text)
{
    lineEdit()->setText(text);
}

void TSpinEdit::stepBy(int steps)
{
    SetValue(std::int64_t(Value()) + steps);
}

// Equal bounds mean "no bounds", as on the platform.
std::int64_t TSpinEdit::CheckValue(std::int64_t value) const
{
    if (maxValue_ == minValue_)
        return std::clamp<std::int64_t>(value, std::int64_t(INT32_MIN), std::int64_t(INT32_MAX));
    return std::clamp<std::int64_t>(value, minValue_, maxValue_);
}

bool TSpinEdit::IsValidChar(QChar c) const
{
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7f) // control characters; Enter never gets here
        return true;
    return (u >= u'0' && u <= u'9') || u == u'+' || u == u'-'
           || QString(c) == QLocale().decimalPoint();
}

void TSpinEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        stepBy(1);
        return;
    case Qt::Key_Down:
        stepBy(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Refused like any other character: no button is pressed by it.
        MessageBeep();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Only the arrow keys step.
        event->ignore();
        return;
    default:
        break;
    }
    // Shortcuts such as Ctrl+V are control keys, not typed characters.
    const bool typed
        = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QString text = event->text();
    if (typed
        && !std::all_of(text.begin(), text.end(), [this](QChar c) { return IsValidChar(c); })) {
        MessageBeep();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // The field is left only when focus moves to another control of its
    // window; switching to another window is not leaving it.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    const int value = Value();
    if (CheckValue(value) != value)
        SetValue(value);
}

void TSpinEdit::wheelEvent(QWheelEvent *event)
{
    // The wheel does not step the field; whatever is under it may scroll.
    event->ignore();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    // Both arrows always work; a step past a bound just stays at it.
    return StepUpEnabled | StepDownEnabled;
}

QValidator::State TSpinEdit::validate(QString &, int &) const
{
    // Whatever the text, it stays as it is; Value decides what it means.
    return QValidator::Acceptable;
}

} // namespace vcl
