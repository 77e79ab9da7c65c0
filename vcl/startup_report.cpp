#include "vcl/startup_report.h"

#include "vcl/fonts.h"
#include "vcl/text.h"

#include <QApplication>
#include <QMessageBox>

#ifndef _WIN32
#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vcl {

namespace {

void ShowBox(const char *programPath, std::string_view message)
{
    InstallFontSubstitutions();
    int argc = 1;
    char *argv[] = {const_cast<char *>(programPath), nullptr};
    QApplication application(argc, argv);
    // In the platform's face, as every message box of the program.
    QApplication::setFont(PlatformFont(DefaultFontName, DefaultFontHeight));
    // Platforms that draw for nobody get no box.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
        WithFinalStop(FromUtf8(message)), QMessageBox::Ok);
    box.exec();
}

} // namespace

#ifdef _WIN32

// A Windows session always has a desktop to show the box on.
void ShowStartupError(const char *programPath, std::string_view message)
{
    ShowBox(programPath, message);
}

#else

// Qt ends the process when it finds no display, so the box is shown from a
// child, which may end that way, quietly: the message already went to
// standard error.
void ShowStartupError(const char *programPath, std::string_view message)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ShowBox(programPath, message);
        ::_exit(0);
    }
    if (child < 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

#endif

} // namespace vcl
