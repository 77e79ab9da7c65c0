#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

// Answers every message box that opens while it exists, as a person would, by
// pressing its OK button, and notes what each box showed.
class MessageBoxWatch : public QObject
{
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };

    MessageBoxWatch();

    std::vector<Seen> seen;

private:
    void Answer();

    QTimer timer_;
};
