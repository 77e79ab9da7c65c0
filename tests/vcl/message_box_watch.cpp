#include "tests/vcl/message_box_watch.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>

MessageBoxWatch::MessageBoxWatch()
{
    connect(&timer_, &QTimer::timeout, this, &MessageBoxWatch::Answer);
    timer_.start(10);
}

void MessageBoxWatch::Answer()
{
    // whileShown may run events, this timer's among them.
    if (answering_)
        return;
    answering_ = true;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
            box->textFormat(), box->detailedText(), box->frameGeometry(),
            box->screen()->availableGeometry()});
        if (whileShown)
            whileShown(box);
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
    answering_ = false;
}
