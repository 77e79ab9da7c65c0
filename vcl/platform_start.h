#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace vcl {

// While Qt's platform starts. Qt ends the process when its platform cannot
// start, after some lines of its own and advice to reinstall, and some
// platforms start with no screen to show a window on, which Qt only finds
// fatal once a window is shown. The program says instead, in one line, what
// failed, with Qt's own reason, and exits with status 1, before any form
// exists. Qt's other messages meanwhile are held back, and given to the usual
// handler once the platform is up, from whichever thread they came. There is
// one at a time.
class TPlatformStart
{
public:
    explicit TPlatformStart(const char *programName);
    ~TPlatformStart();
    TPlatformStart(const TPlatformStart &) = delete;
    TPlatformStart &operator=(const TPlatformStart &) = delete;

    // Once the application object is made: ends the program when the
    // platform has no screen, or one of fewer than 16 bits a pixel, which Qt
    // cannot draw on (its windows stay black).
    void CheckScreen() const;

private:
    struct THeld {
        QtMsgType type;
        QByteArray category;
        QString message;
    };

    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    [[noreturn]] void Fail(const QString &reason) const;
    // Read held_: called with the lock held.
    QString PluginReason(const QString &fatal) const;
    QString ScreenReason() const;

    // Qt's messages come from any of its threads. The lock guards current_,
    // its held_ and restored_.
    static inline std::mutex lock_;
    static inline TPlatformStart *current_ = nullptr;
    static inline QtMessageHandler restored_ = nullptr; // the last start's previous handler
    std::string program_;
    QtMessageHandler previousHandler_ = nullptr;
    bool askedLoader_; // whether the plugin loader's lines were asked for here
    std::vector<THeld> held_;
};

} // namespace vcl
