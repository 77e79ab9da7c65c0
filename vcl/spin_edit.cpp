#include "vcl/spin_edit.h"

#include "vcl/application.h"
#include "vcl/beep.h"
#include "vcl/str_to_int.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace vcl {

namespace {

// The composition last settled in a field as the focus left it. An input
// method that commits its pre-edit on focus out sends it once more, late,
// into the field the focus went to; that copy is dropped there.
struct TSettled {
    const TSpinEdit *field = nullptr;
    QString text;
};
TSettled settled;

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

// What a paste brings around a number and the conversion would stumble on:
// blanks, tabs, no-break and zero-width spaces.
bool IsBlank(QChar c)
{
    switch (c.unicode()) {
    case 0x200b: // zero-width space
    case 0x200c: // zero-width non-joiner
    case 0x200d: // zero-width joiner
    case 0x2060: // word joiner
    case 0xfeff: // zero-width no-break space
        return true;
    default:
        return c.isSpace();
    }
}

// What a message, a web page or a spreadsheet may put inside a number, unseen.
bool IsInvisible(QChar c)
{
    return IsBlank(c) && !c.isSpace();
}

// Ctrl's editing commands, whatever text the platform gives their keys.
bool IsEditingCommand(const QKeyEvent &key)
{
    static constexpr QKeySequence::StandardKey commands[] = {QKeySequence::Copy, QKeySequence::Cut,
        QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll,
        QKeySequence::Deselect, QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine,
        QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine,
        QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine};
    return std::any_of(std::begin(commands), std::end(commands),
        [&](QKeySequence::StandardKey command) { return key.matches(command); });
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

void TSpinEdit::SetMinValue(int value)
{
    minValue_ = value;
    DescribeBounds();
}

void TSpinEdit::SetMaxValue(int value)
{
    maxValue_ = value;
    DescribeBounds();
}

// Orca says nothing of a number field's bounds, which its Value gives: the
// description says them, heard as the field gets the focus and in where-am-I.
void TSpinEdit::DescribeBounds()
{
    if (minValue_ == maxValue_)
        setAccessibleDescription(QString());
    else
        setAccessibleDescription(QStringLiteral("%1 to %2").arg(minValue_).arg(maxValue_));
}

// The limit is applied by validate, to what is left of a paste once its
// blanks are dropped; the line edit's own would cut the paste first.
void TSpinEdit::SetMaxLength(int length)
{
    maxLength_ = std::max(length, 0);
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
    settingText_ = true;
    lineEdit()->setText(text);
    settingText_ = false;
}

void TSpinEdit::stepBy(int steps)
{
    if (!InputBlocked(this))
        SetValue(std::int64_t(Value()) + steps);
}

void TSpinEdit::SetAccessibleValue(double value)
{
    if (!InputBlocked(this) && std::isfinite(value) && std::abs(value) < 0x1p62)
        SetValue(std::llround(value));
}

void TSpinEdit::TextChanged(const QString &text)
{
    const QString before = shown_;
    shown_ = text;
    // Behind a modal box no path changes the field, a screen reader's text
    // neither: the change is taken back.
    if (!restoring_ && InputBlocked(this)) {
        restoring_ = true;
        SetText(before);
        restoring_ = false;
        return;
    }
    // A change made while the field is not being edited, such as a screen
    // reader setting its text, enters and leaves it at once: the value is
    // brought within bounds, and the change comes back here with the bound.
    const QWidget *editing = window()->focusWidget();
    if (editing != this && editing != lineEdit() && Leave())
        return;
    // What was typed a screen reader has already spoken, as it echoes each
    // key: only a change made otherwise (a step, a paste, a deletion, the
    // bound when the field is left) is told to it as the field's new value.
    if (!typing_ && QAccessible::isActive()) {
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
    // A key typed here is the user's own: nothing settled elsewhere is waited for.
    settled = {};
    composed_.clear();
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
    const QString text = event->text();
    const QScopedValueRollback typing(
        typing_, std::any_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }));
    QAbstractSpinBox::keyPressEvent(event);
}

bool TSpinEdit::Refuses(const QKeyEvent &key) const
{
    const QString text = key.text();
    // With Alt or the logo key held a key types nothing: it is a shortcut or
    // nothing.
    if (key.modifiers() & (Qt::AltModifier | Qt::MetaModifier))
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
    // Ctrl's editing commands (Ctrl+V, Ctrl+A) pass; any other key with Ctrl
    // held meets the filter, as the line edit types what Ctrl gives with the
    // keypad or a third level ("*", "€").
    if ((key.modifiers() & Qt::ControlModifier) && IsEditingCommand(key))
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
    if (event->type() == QEvent::FocusAboutToChange)
        SettleComposition();
    if (event->type() != QEvent::InputMethod)
        return QAbstractSpinBox::event(event);
    auto *composed = static_cast<QInputMethodEvent *>(event);
    const QString commit = composed->commitString();
    const QString preedit = composed->preeditString();
    if (!commit.isEmpty() && preedit_.isEmpty() && settled.field && settled.field != this
        && commit == settled.text) {
        // The late copy of what was settled in the field the focus left.
        settled = {};
        QInputMethodEvent withoutCommit(preedit, composed->attributes());
        return QAbstractSpinBox::event(&withoutCommit);
    }
    if (!preedit.isEmpty())
        settled = {};
    // A composition ended by committing what it showed, as an input method
    // does when the focus is about to leave.
    composed_ = !commit.isEmpty() && commit == preedit_ ? commit : QString();
    preedit_ = preedit;
    if (std::all_of(commit.begin(), commit.end(), [this](QChar c) { return IsTypable(c); })) {
        const QScopedValueRollback typing(typing_, !commit.isEmpty());
        return QAbstractSpinBox::event(event);
    }
    MessageBeep();
    // The composition ends without its character.
    QInputMethodEvent withoutCommit(preedit, composed->attributes());
    return QAbstractSpinBox::event(&withoutCommit);
}

// Before the focus leaves, a composition still open ends here, in the field
// it was typed in: what it shows is committed, through the filter, and the
// input method is told to forget it.
void TSpinEdit::SettleComposition()
{
    if (!preedit_.isEmpty()) {
        QInputMethodEvent commit;
        commit.setCommitString(preedit_);
        event(&commit);
        QGuiApplication::inputMethod()->reset();
    }
    if (!composed_.isEmpty())
        settled = {this, composed_};
    composed_.clear();
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    SettleComposition();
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
// for what a paste brings around it: the field is one line, so what was put
// in it (a paste of "5\n" from a spreadsheet or a terminal) stops at its
// first line break, and, but for SetText, the blanks before and after what was
// put in are dropped ("7 " from a table's cell), and the invisible characters
// within it; then it is cut to the field's length. What was there before is
// kept.
QValidator::State TSpinEdit::validate(QString &input, int &position) const
{
    // What is new is between the longest start and the longest end that the
    // text before the change and the text now share.
    const qsizetype before
        = std::mismatch(shown_.begin(), shown_.end(), input.begin(), input.end()).first
          - shown_.begin();
    qsizetype after = 0;
    while (after < shown_.size() - before && after < input.size() - before
           && shown_[shown_.size() - 1 - after] == input[input.size() - 1 - after])
        ++after;
    QStringView added = QStringView(input).mid(before, input.size() - after - before);
    const auto lineBreak = std::find_if(added.begin(), added.end(), IsLineBreak);
    added = added.first(lineBreak - added.begin());
    while (!settingText_ && !added.isEmpty() && IsBlank(added.front()))
        added = added.sliced(1);
    while (!settingText_ && !added.isEmpty() && IsBlank(added.back()))
        added.chop(1);
    QString kept = added.toString();
    if (!settingText_)
        kept.removeIf(IsInvisible);
    // The field's length, for what was put in once its blanks are gone.
    if (maxLength_ > 0)
        kept.truncate(std::max<qsizetype>(0, maxLength_ - before - after));
    if (kept.size() == input.size() - after - before)
        return QValidator::Acceptable;
    position = int(before + kept.size());
    input = input.left(before) + kept + input.right(after);
    return QValidator::Acceptable;
}

} // namespace vcl
