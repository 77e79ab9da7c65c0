#include "startup_report.h"

#include "fonts.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vcl {

namespace {

[[noreturn]] void ShowInThisProcess(const char *programPath, std::string_view message)
{
    // Qt ends the process when it finds no display; that must end only this
    // one, quietly, after the message already went to standard error.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0)
        ::dup2(null, STDERR_FILENO);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    InstallFontSubstitutions();
    int argc = 1;
    char *argv[] = {const_cast<char *>(programPath), nullptr};
    QApplication application(argc, argv);
    // Platforms that draw for nobody get no box.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        QString text = QString::fromUtf8(message.data(), qsizetype(message.size()));
        if (!text.endsWith(u'.'))
            text += u'.';
        QMessageBox box(
            QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok);
        box.exec();
    }
    ::_exit(0);
}

} // namespace

void ShowStartupError(const char *programPath, std::string_view message)
{
    const pid_t child = ::fork();
    if (child == 0)
        ShowInThisProcess(programPath, message);
    if (child < 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

} // namespace vcl
