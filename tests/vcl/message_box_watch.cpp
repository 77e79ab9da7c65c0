#include "tests/vcl/message_box_watch.h"

#include <QApplication>
#include <QPushButton>

MessageBoxWatch::MessageBoxWatch()
{
    connect(&timer_, &QTimer::timeout, this, &MessageBoxWatch::Answer);
    timer_.start(10);
}

void MessageBoxWatch::Answer()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
}
