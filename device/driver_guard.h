#pragma once

// The program cannot survive a crash in the driver, which runs inside it, but
// it can say what happened before it ends: which driver, which entry with
// which arguments, and which signal.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

// From now on, a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP, SIGSYS) that arrives while a TDriverCallScope is open writes one
// line to standard error, "<program>: the driver <file> crashed in open(5):
// segmentation fault (SIGSEGV)"; then the signal takes its course as it would
// have: any handler installed before is called, or the process ends by the
// signal, with its exit status and core dump. A crash anywhere else writes
// nothing. A driver that calls exit() in an entry is named so too: "<program>:
// the driver <file> ended the program in open(5), with status 3" (on Linux,
// where exit() tells its handlers the status). Installs its handlers once; a
// later call only changes the names.
//
// On Windows the same holds for a fatal exception (an access violation, a
// stack overflow, a division by zero, an illegal instruction...) that leaves
// an entry with none of the driver's own handlers having taken it: the line
// names it and its code ("access violation (0xc0000005)"), and the process
// ends with that code; and for the C runtime's abort(), as an uncaught C++
// exception ends in ("aborted (SIGABRT)"), with the runtime's status, 3.
// With `boxOption`, the line is also shown in a box, by
// the program started afresh as `<program> <boxOption> "<line>"`. Any other
// exception that leaves an entry is the entry's failure (entry_call.h).
void WatchDriverCrashes(
    const char *program, const std::filesystem::path &driverFile, const char *boxOption = nullptr);

namespace driver_guard {

// The entry running now, or null, and its arguments. The handler reads them
// on the thread it interrupts; the signal fences keep the compiler from
// moving these stores across the call.
inline std::atomic<const char *> runningEntry{nullptr};
inline int runningArgumentCount = 0;
inline std::int32_t runningArguments[2] = {};

// Gives the calling thread, which is to call the driver, a stack of its own
// for the crash report, which a stack overflow would leave no room for (on
// Linux; on Windows the report of an overflow switches to the guard's own).
void KeepAStackForCrashReports();

#ifdef _WIN32
// The thread that makes the entry's call now, by the system's number.
inline std::atomic<unsigned long> callingThread{0};

// After an entry's call: whether an exception other than a fault left it,
// and then its words, "the driver <file> failed in open(5): <its message>".
bool TakeEscapedException(std::string &words);
#endif

} // namespace driver_guard

// Marks one call of a driver entry, for as long as it is in scope. Costs a few
// stores: the panel's calls are all made from its one thread.
class TDriverCallScope
{
public:
    TDriverCallScope(const char *entry, std::int32_t argument) { Enter(entry, 1, argument, 0); }
    TDriverCallScope(const char *entry, std::int32_t first, std::int32_t second)
    {
        Enter(entry, 2, first, second);
    }
    ~TDriverCallScope()
    {
        std::atomic_signal_fence(std::memory_order_release);
        driver_guard::runningEntry.store(nullptr, std::memory_order_relaxed);
    }
    TDriverCallScope(const TDriverCallScope &) = delete;
    TDriverCallScope &operator=(const TDriverCallScope &) = delete;

private:
    static void Enter(const char *entry, int count, std::int32_t first, std::int32_t second)
    {
        driver_guard::runningArgumentCount = count;
        driver_guard::runningArguments[0] = first;
        driver_guard::runningArguments[1] = second;
        std::atomic_signal_fence(std::memory_order_release);
        driver_guard::runningEntry.store(entry, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
};
