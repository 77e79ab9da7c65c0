#pragma once

#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

// Answers every message box that opens while it exists, as a person would, by
// pressing its OK button, and notes what each box showed. `whileShown`, when
// set, is called with each box before it is answered.
class MessageBoxWatch : public QObject
{
public:
    struct Seen {
        QString title;
        QString text; // as it reads: the marks where a long word may break are not seen
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        Qt::TextFormat format;
        QString details;
        QRect frame; // where the box is, frame and all
        QRect screen; // the screen's room for windows
        QSize textSize; // what the text takes, laid out at its label's width
        QRect label; // the label, within the box
        QRect ok; // the OK button, on the screen
    };

    MessageBoxWatch();

    std::vector<Seen> seen;
    std::function<void(QMessageBox *)> whileShown;

private:
    void Answer();

    QTimer timer_;
    bool answering_ = false;
};
