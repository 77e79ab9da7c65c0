#include "device/driver_guard.h"

#include "device/crash_line.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

// Everything the handler does is async-signal-safe: it writes with write(2)
// into a buffer made beforehand, formats numbers by hand, and takes its words
// from a fixed table.

namespace {

struct TFatalSignal {
    int number;
    const char *name;
    const char *description;
};

constexpr TFatalSignal FatalSignals[] = {
    {SIGSEGV, "SIGSEGV", "segmentation fault"},
    {SIGBUS, "SIGBUS", "bus error"},
    {SIGILL, "SIGILL", "illegal instruction"},
    {SIGFPE, "SIGFPE", "arithmetic exception"},
    {SIGABRT, "SIGABRT", "aborted"},
    {SIGTRAP, "SIGTRAP", "trace or breakpoint trap"},
    {SIGSYS, "SIGSYS", "bad system call"},
};
constexpr std::size_t SignalCount = std::size(FatalSignals);

struct sigaction previousActions[SignalCount];
bool installed = false;

// "<program>: the driver <file> ", then room for the rest of the line: what
// happened, the entry's name, two numbers and the signal's words or the status.
constexpr std::size_t RoomForTheRest = 256;
char *line = nullptr;
std::size_t lineStart = 0;

// A stack overflow in the driver leaves no stack to report it on.
constexpr std::size_t AlternateStackSize = 64 * 1024;

void WriteAll(const char *text, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(STDERR_FILENO, text, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        size -= std::size_t(written);
    }
}

void WriteCrashLine(const TFatalSignal &signal, const char *entry)
{
    driver_guard::TLineWriter rest(line + lineStart, line + lineStart + RoomForTheRest);
    driver_guard::AppendCall(rest, "crashed in ", entry);
    rest.Append(": ");
    rest.Append(signal.description);
    rest.Append(" (");
    rest.Append(signal.name);
    rest.Append(")\n");
    WriteAll(line, std::size_t(rest.End() - line));
}

// A driver that calls exit() in one of its entries ends the program there,
// as a crash would, and is named as a crash is. Run by exit() itself, with
// the status it was given (_exit, which runs nothing, cannot be seen).
void OnExit(int status, void *)
{
    const char *entry = driver_guard::runningEntry.load(std::memory_order_relaxed);
    if (!entry)
        return;
    driver_guard::TLineWriter rest(line + lineStart, line + lineStart + RoomForTheRest);
    driver_guard::AppendCall(rest, "ended the program in ", entry);
    rest.Append(", with status ");
    rest.Append(std::int64_t(status));
    rest.Append("\n");
    WriteAll(line, std::size_t(rest.End() - line));
}

void OnFatalSignal(int number, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    std::size_t index = 0;
    while (index < SignalCount && FatalSignals[index].number != number)
        ++index;
    if (index == SignalCount)
        return;

    const char *entry = driver_guard::runningEntry.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_acquire);
    // A crash is a fault of the driver's (the kernel's si_code is positive)
    // or a signal the process raised itself (abort); one another process sent
    // while the driver ran is no crash of it.
    const bool sent = info && info->si_code <= 0 && info->si_pid != getpid();
    if (entry && !sent)
        WriteCrashLine(FatalSignals[index], entry);

    // From here the signal goes where it went before this handler was put in.
    const struct sigaction &previous = previousActions[index];
    sigaction(number, &previous, nullptr);
    errno = savedErrno;
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(number, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler(number);
    else
        // Blocked while this handler runs, the signal is delivered, with the
        // old disposition, as it returns: at the faulting instruction for a
        // fault, so a core dump shows the crash itself.
        raise(number);
}

} // namespace

void driver_guard::KeepAStackForCrashReports()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;
    // Kept until the process ends: a thread's stack for signals is never given back.
    stack_t ours{};
    ours.ss_sp = new char[AlternateStackSize];
    ours.ss_size = AlternateStackSize;
    sigaltstack(&ours, nullptr);
}

// A box is for Windows, where standard error is seldom seen.
void WatchDriverCrashes(const char *program, const std::filesystem::path &driverFile, const char *)
{
    const std::string start = std::string(program) + ": the driver " + driverFile.string() + " ";
    char *const made = new char[start.size() + RoomForTheRest];
    std::memcpy(made, start.data(), start.size());
    // Kept until the process ends: the handler may need it at any moment.
    char *const replaced = line;
    lineStart = start.size();
    line = made;
    delete[] replaced;

    if (installed)
        return;
    installed = true;
    on_exit(OnExit, nullptr);

    // For the thread calling this; a thread of its own that calls the
    // driver keeps one too.
    driver_guard::KeepAStackForCrashReports();

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t index = 0; index < SignalCount; ++index)
        sigaction(FatalSignals[index].number, &action, &previousActions[index]);
}
