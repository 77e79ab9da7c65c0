#include "vcl/startup_report.h"

#include "vcl/fonts.h"
#include "vcl/message_box.h"
#include "vcl/platform_start.h"
#include "vcl/text.h"

#include <QApplication>

#include <optional>

#ifndef _WIN32
#include <cerrno>

#include <csignal>

#include <fcntl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vcl {

namespace {

void ShowBox(const char *programName, std::string_view message)
{
    InstallFontSubstitutions();
    int argc = 1;
    char *argv[] = {const_cast<char *>(programName), nullptr};
    // Where the platform cannot start, that is said instead, and the program
    // ends with status 1 as it would have.
    std::optional<TPlatformStart> start(std::in_place, programName);
    QApplication application(argc, argv);
    start.reset();
    // In the platform's face, as every message box of the program.
    QApplication::setFont(PlatformFont(DefaultFontName, DefaultFontHeight));
    // Platforms that draw for nobody get no box.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    ShowErrorBox(QCoreApplication::applicationName(), WithFinalStop(FromUtf8(message)));
}

} // namespace

#ifdef _WIN32

// A Windows session always has a desktop to show the box on.
void ShowStartupError(const char *programName, std::string_view message)
{
    ShowBox(programName, message);
}

#else

// Qt ends the process when it finds no display, so the box is shown from a
// child, which may end that way, quietly: the message already went to
// standard error. The box is the program's: it goes when the program ends,
// whatever ends it.
void ShowStartupError(const char *programName, std::string_view message)
{
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
#ifdef __linux__
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        if (::getppid() != parent)
            ::_exit(0);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ShowBox(programName, message);
        ::_exit(0);
    }
    if (child < 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}

#endif

} // namespace vcl
