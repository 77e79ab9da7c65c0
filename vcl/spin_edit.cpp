#include "vcl/spin_edit.h"

#include "vcl/beep.h"
#include "vcl/str_to_int.h"

#include <QAccessible>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vcl {

namespace {

bool IsLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x85: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

} // namespace

TSpinEdit::TSpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // Text can come in by typing (filtered) or by pasting (not filtered), but
    // not by dragging, as in the platform's edit fields.
    lineEdit()->setAcceptDrops(false);
    setCorrectionMode(CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::TextChanged);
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

void TSpinEdit::SetAccessibleValue(double value)
{
    if (std::isfinite(value) && std::abs(value) < 0x1p62)
        SetValue(std::llround(value));
}

void TSpinEdit::TextChanged(const QString &text)
{
    shown_ = text;
    // A change made while the field is not being edited, such as a screen
    // reader setting its text, enters and leaves it at once: the value is
    // brought within bounds, and the change comes back here with the bound.
    const QWidget *editing = window()->focusWidget();
    if (editing != this && editing != lineEdit() && Leave())
        return;
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, AccessibleValue());
        QAccessible::updateAccessibility(&changed);
    }
}

// Equal bounds mean "no bounds", as on the platform.
std::int64_t TSpinEdit::CheckValue(std::int64_t value) const
{
    if (maxValue_ == minValue_)
        return std::clamp<std::int64_t>(value, std::int64_t(INT32_MIN), std::int64_t(INT32_MAX));
    return std::clamp<std::int64_t>(value, minValue_, maxValue_);
}

// The characters typing may put in the field; control keys are not among
// them, and are let through as keys.
bool TSpinEdit::IsTypable(QChar c) const
{
    const char16_t u = c.unicode();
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
    if (Refuses(*event)) {
        MessageBeep();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

bool TSpinEdit::Refuses(const QKeyEvent &key) const
{
    const QString text = key.text();
    // With Alt or the logo key held a key types nothing: it is a shortcut or
    // nothing.
    if (key.modifiers() & (Qt::AltModifier | Qt::MetaModifier))
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    // Ctrl's keys (Ctrl+V, Ctrl+A) are editing commands.
    if (key.modifiers() & Qt::ControlModifier)
        return false;
    const auto controlKey = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; };
    return !std::all_of(
        text.begin(), text.end(), [&](QChar c) { return controlKey(c) || IsTypable(c); });
}

// Characters composed with dead keys, Compose or an input method arrive as
// one input method event rather than as keys, and meet the same filter.
// (QAbstractSpinBox hands the event to its line edit itself.)
bool TSpinEdit::event(QEvent *event)
{
    if (event->type() != QEvent::InputMethod)
        return QAbstractSpinBox::event(event);
    auto *composed = static_cast<QInputMethodEvent *>(event);
    const QString commit = composed->commitString();
    if (std::all_of(commit.begin(), commit.end(), [this](QChar c) { return IsTypable(c); }))
        return QAbstractSpinBox::event(event);
    MessageBeep();
    // The composition ends without its character.
    QInputMethodEvent withoutCommit(composed->preeditString(), composed->attributes());
    return QAbstractSpinBox::event(&withoutCommit);
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // The field is left only when focus moves to another control of its
    // window; switching to another window is not leaving it.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    Leave();
}

// What leaving the field does: a value outside the bounds is replaced by the
// nearer bound. Tells whether the text changed.
bool TSpinEdit::Leave()
{
    const int value = Value();
    if (CheckValue(value) == value)
        return false;
    SetValue(value);
    return true;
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

// Whatever the text, it stays as it is and Value decides what it means, but
// for line breaks: the field is one line, so what was put in it (a paste of
// "5\n" from a spreadsheet or a terminal) stops at its first line break. What
// was there before, on either side of it, is kept.
QValidator::State TSpinEdit::validate(QString &input, int &position) const
{
    const auto lineBreak = std::find_if(input.begin(), input.end(), IsLineBreak);
    if (lineBreak == input.end())
        return QValidator::Acceptable;
    // The text before the change holds no line break, so what is new is
    // between the longest start and the longest end the two texts share.
    const qsizetype before
        = std::mismatch(shown_.begin(), shown_.end(), input.begin(), input.end()).first
          - shown_.begin();
    qsizetype after = 0;
    while (after < shown_.size() - before && after < input.size() - before
           && shown_[shown_.size() - 1 - after] == input[input.size() - 1 - after])
        ++after;
    const qsizetype cut = lineBreak - input.begin();
    input.remove(cut, input.size() - after - cut);
    position = int(cut);
    return QValidator::Acceptable;
}

} // namespace vcl
