#include "vcl/button.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

namespace vcl {

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::pressed, this, &TButton::TakeFocus);
    connect(this, &QPushButton::clicked, this, [this] { Invoke(OnClick, this); });
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    // Qt's push buttons outside dialogs ignore Enter; the platform's click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// A mouse press has already given the button the focus; a press by any other
// means (click(), a screen reader's action) gives it here.
void TButton::TakeFocus()
{
    QWidget *left = window()->focusWidget();
    if (left == this || !(focusPolicy() & Qt::ClickFocus))
        return;
    const bool active = isActiveWindow();
    setFocus(Qt::MouseFocusReason);
    // In a window that is not active Qt moves the focus without telling the
    // control it leaves, so it is told here.
    if (left && !active) {
        QFocusEvent leaving(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(left, &leaving);
    }
}

} // namespace vcl
