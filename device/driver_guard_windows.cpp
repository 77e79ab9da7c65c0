#include "device/driver_guard.h"

#include <windows.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

// A vectored handler sees a fault first, on the faulting thread, before any
// handler of Qt's or of the C++ runtime. It does little and nothing that
// needs much stack (a stack overflow leaves a few pages): its words come
// from a fixed table, its numbers are formatted by hand into a buffer made
// beforehand.

namespace {

struct TFatalException {
    DWORD code;
    const char *description;
};

constexpr TFatalException FatalExceptions[] = {
    {EXCEPTION_ACCESS_VIOLATION, "access violation"},
    {EXCEPTION_STACK_OVERFLOW, "stack overflow"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "integer division by zero"},
    {EXCEPTION_INT_OVERFLOW, "integer overflow"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "illegal instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "privileged instruction"},
    {EXCEPTION_IN_PAGE_ERROR, "page fault"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "misaligned data"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "array bounds exceeded"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "floating-point division by zero"},
    {EXCEPTION_FLT_INVALID_OPERATION, "invalid floating-point operation"},
    {EXCEPTION_BREAKPOINT, "breakpoint"},
};

constexpr std::size_t LineSize = 4096;
char line[LineSize];
std::size_t lineStart = 0;
wchar_t boxCommand[LineSize + MAX_PATH + 64];
std::size_t boxCommandStart = 0; // 0: no box
bool installed = false;

class TLineWriter
{
public:
    explicit TLineWriter(char *at, char *end) : at_(at), end_(end) {}

    void Append(const char *text)
    {
        while (*text && at_ < end_)
            *at_++ = *text++;
    }

    void Append(std::int64_t number)
    {
        char digits[24];
        char *first = digits + sizeof digits;
        std::uint64_t rest = number < 0 ? std::uint64_t(-(number + 1)) + 1 : std::uint64_t(number);
        do {
            *--first = char('0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        if (number < 0)
            *--first = '-';
        while (first < digits + sizeof digits && at_ < end_)
            *at_++ = *first++;
    }

    void AppendHex(std::uint32_t number)
    {
        Append("0x");
        for (int shift = 28; shift >= 0; shift -= 4)
            if (at_ < end_)
                *at_++ = "0123456789abcdef"[(number >> shift) & 15];
    }

    char *End() const { return at_; }

private:
    char *at_;
    char *const end_;
};

// Shows the line in a box drawn by a fresh process of the program's, which
// the crashed one cannot be trusted to draw.
void ShowInABox(const char *text, std::size_t size)
{
    if (boxCommandStart == 0)
        return;
    const int wide = MultiByteToWideChar(CP_UTF8, 0, text, int(size), boxCommand + boxCommandStart,
        int(std::size(boxCommand) - boxCommandStart - 2));
    if (wide <= 0)
        return;
    // One argument, in quotes; the line holds none of its own (see below).
    boxCommand[boxCommandStart + std::size_t(wide)] = L'"';
    boxCommand[boxCommandStart + std::size_t(wide) + 1] = L'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, boxCommand, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
            &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

// Writes the line of a crash in `entry`, shows it in a box, and ends the
// process with `code`.
[[noreturn]] void ReportCrash(const char *entry, const char *description, DWORD code, bool hexCode)
{
    TLineWriter rest(line + lineStart, line + LineSize - 1);
    rest.Append(entry);
    rest.Append("(");
    for (int argument = 0; argument < driver_guard::runningArgumentCount; ++argument) {
        if (argument > 0)
            rest.Append(", ");
        rest.Append(std::int64_t(driver_guard::runningArguments[argument]));
    }
    rest.Append("): ");
    rest.Append(description);
    if (hexCode) {
        rest.Append(" (");
        rest.AppendHex(code);
        rest.Append(")");
    }
    const std::size_t size = std::size_t(rest.End() - line);
    line[size] = '\n';
    DWORD written = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE)
        WriteFile(error, line, DWORD(size + 1), &written, nullptr);
    ShowInABox(line, size);
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS *exception)
{
    const char *entry = driver_guard::runningEntry.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_acquire);
    if (!entry)
        return EXCEPTION_CONTINUE_SEARCH;
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    for (const TFatalException &fatal : FatalExceptions) {
        // The process ends as Windows ends it for such a fault: with its code.
        if (fatal.code == code)
            ReportCrash(entry, fatal.description, code, true);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The C runtime's abort(), which a driver calls itself, or its C++ runtime
// for an exception it cannot pass on (a 32-bit DLL with a runtime of its
// own): the runtime's own signal, SIGABRT, whose end is status 3.
using TSignalHandler = void (*)(int);
TSignalHandler previousAbortHandler = SIG_DFL;

void OnAbort(int signal)
{
    const char *entry = driver_guard::runningEntry.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_acquire);
    if (entry)
        ReportCrash(entry, "aborted (SIGABRT)", 3, false);
    // Elsewhere, the abort takes its course as it would have.
    std::signal(SIGABRT, previousAbortHandler);
    std::raise(signal);
}

} // namespace

void WatchDriverCrashes(
    const char *program, const std::filesystem::path &driverFile, const char *boxOption)
{
    const std::u8string file = driverFile.u8string();
    std::string start = std::string(program) + ": the driver "
                        + std::string(file.begin(), file.end()) + " crashed in ";
    if (start.size() > LineSize / 2)
        start.resize(LineSize / 2);
    start.copy(line, start.size());
    lineStart = start.size();

    boxCommandStart = 0;
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (boxOption && length > 0 && length < MAX_PATH) {
        // "<program>" --option "<the line>": a path has no quotes, nor has
        // the line, whose names are the driver's file and fixed words.
        std::wstring command = L"\"" + std::wstring(self, length) + L"\" ";
        for (const char *c = boxOption; *c; ++c)
            command += wchar_t(*c);
        command += L" \"";
        command.copy(boxCommand, command.size());
        boxCommandStart = command.size();
    }
    if (!installed) {
        AddVectoredExceptionHandler(1, OnException);
        previousAbortHandler = std::signal(SIGABRT, OnAbort);
        if (previousAbortHandler == SIG_ERR)
            previousAbortHandler = SIG_DFL;
        installed = true;
    }
}
