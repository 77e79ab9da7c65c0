#include "button.h"

#include <QKeyEvent>

namespace vcl {

TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    setAutoDefault(false);
    setDefault(false);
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

} // namespace vcl
