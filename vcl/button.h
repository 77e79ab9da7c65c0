#pragma once

#include "vcl/classes.h"

#include <QPushButton>

namespace vcl {

// A push button. It is never a default or cancel button; Space and Enter click
// it while it has focus, once for each press of the key however close
// together presses come, never for a held key's repeats (vcl/held_keys.h).
// However it is pressed (the mouse, the keyboard, a screen reader's "Press"),
// the control that has the focus is left first, as a click leaves it, so that
// a number field is within its bounds before the click's handler reads it.
class TButton : public QPushButton, public TObject
{
public:
    explicit TButton(QWidget *parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }

    // Clicks the button, unless it is disabled or input to it is blocked
    // (vcl::InputBlocked): what a screen reader's Press comes to.
    void Press();

    // What screen readers give as the button's description: the result it
    // last gave, such as a reading, heard on focus and where-am-I. Each
    // setting is told to them, the same text again too, so that one that
    // speaks the focused control's new description speaks every result.
    QString Description() const { return description_; }
    void SetDescription(const QString &description);

    TNotifyEvent OnClick;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    static bool IsEnter(const QKeyEvent &key);
    void QtSpace(QKeyEvent *event, bool repeat);
    void ClickByEnter();
    void TakeFocus();

    QString description_;
};

} // namespace vcl
