#include "tests/vcl/message_box_watch.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextOption>
#include <QtMath>

namespace {

// What the label's text takes, laid out as the label lays it out, at the
// label's width: wider than the label when a word in it cannot be broken.
QSize LaidOut(const QLabel &label)
{
    QTextDocument document;
    document.setDefaultFont(label.font());
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    document.setPlainText(label.text());
    document.setTextWidth(label.contentsRect().width());
    return QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
}

} // namespace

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
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        const QAbstractButton *ok = box->button(QMessageBox::Ok);
        seen.push_back({box->windowTitle(), QString(box->text()).remove(QChar(0x200B)), box->icon(),
            box->standardButtons(), box->textFormat(), box->detailedText(), box->frameGeometry(),
            box->screen()->availableGeometry(), label ? LaidOut(*label) : QSize(),
            label ? QRect(label->mapTo(box, QPoint()), label->size()) : QRect(),
            ok ? QRect(ok->mapToGlobal(QPoint()), ok->size()) : QRect()});
        if (whileShown)
            whileShown(box);
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }
    answering_ = false;
}
