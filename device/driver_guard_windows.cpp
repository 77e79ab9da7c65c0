#include "device/driver_guard.h"

#include "common/module_file.h"
#include "common/windows_text.h"
#include "device/crash_line.h"

#include <windows.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

// Windows calls the program's handler (quorvel_entry_exception, linked to
// every entry's call by entry_call's routine) for an exception that leaves an
// entry with no handler of the driver's having taken it, on the thread that
// made the call. A fault ends the program, as a crash: the line and the box
// are made by a thread of the guard's own, started beforehand, since the
// faulting thread may have no stack left (an overflow leaves a few pages).
// Any other exception is the entry's failure: its words are kept, the entry's
// frames unwound, and the call returns. A stack overflow alone is taken
// before the driver's handlers (see OnStackOverflow).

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
// A program's path may be as long as Windows allows one, 32,767 characters.
constexpr std::size_t LongestPath = 32768;
wchar_t boxCommand[LineSize + LongestPath + 64];
std::size_t boxCommandStart = 0; // 0: no box
bool installed = false;
// "the driver <file> failed in ", before an entry's failure in words.
std::string driverNamed;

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

// The thread that writes a crash's line and starts its box: the faulting
// thread only asks it to, and waits.
HANDLE reportAsked = nullptr;
HANDLE reportDone = nullptr;
std::size_t reportSize = 0;
DWORD reportCode = 0;

DWORD WINAPI Reporter(void *)
{
    WaitForSingleObject(reportAsked, INFINITE);
    DWORD written = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE)
        WriteFile(error, line, DWORD(reportSize + 1), &written, nullptr);
    ShowInABox(line, reportSize);
    // Ended from here, where there is stack: the faulting thread may have
    // none left for the system's call.
    TerminateProcess(GetCurrentProcess(), reportCode);
    SetEvent(reportDone);
    return 0;
}

// Writes the line of a crash in `entry`, shows it in a box, and ends the
// process with `code`.
[[noreturn]] void ReportCrash(const char *entry, const char *description, DWORD code, bool hexCode)
{
    driver_guard::TLineWriter rest(line + lineStart, line + LineSize - 1);
    driver_guard::AppendCall(rest, "crashed in ", entry);
    rest.Append(": ");
    rest.Append(description);
    if (hexCode) {
        rest.Append(" (");
        rest.AppendHex(code);
        rest.Append(")");
    }
    reportSize = std::size_t(rest.End() - line);
    line[reportSize] = '\n';
    reportCode = code;
    if (reportAsked && SetEvent(reportAsked))
        WaitForSingleObject(reportDone, 10000);
    TerminateProcess(GetCurrentProcess(), code);
    ExitProcess(code);
}

const TFatalException *Fatal(DWORD code)
{
    for (const TFatalException &fatal : FatalExceptions) {
        if (fatal.code == code)
            return &fatal;
    }
    return nullptr;
}

// Whether `size` bytes at `address` may be read: committed, readable memory.
bool Readable(const void *address, std::size_t size)
{
    auto at = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t end = at + size;
    if (at == 0 || end < at)
        return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION region{};
        if (VirtualQuery(reinterpret_cast<const void *>(at), &region, sizeof region) == 0
            || region.State != MEM_COMMIT || (region.Protect & (PAGE_NOACCESS | PAGE_GUARD))
            || !(region.Protect
                 & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ
                     | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)))
            return false;
        at = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    }
    return true;
}

template <typename T>
bool Read(std::uintptr_t address, T &value)
{
    if (!Readable(reinterpret_cast<const void *>(address), sizeof value))
        return false;
    std::memcpy(&value, reinterpret_cast<const void *>(address), sizeof value);
    return true;
}

// The message of a Pascal exception object, as Free Pascal's and Delphi's
// runtimes lay it out: the object's first field after its class is the
// message, a reference-counted string whose length, and whose width (one byte
// a character, or two), stand before its characters. Empty when `object`
// holds none that can be read.
std::string PascalMessage(std::uintptr_t object, bool sizedLength)
{
    std::uintptr_t text = 0;
    std::uintptr_t type = 0;
    if (!Read(object, type) || !Readable(reinterpret_cast<const void *>(type), sizeof(void *))
        || !Read(object + sizeof(void *), text) || text == 0)
        return {};
    // Free Pascal's length is as wide as a pointer, Delphi's 32 bits.
    std::int64_t length = 0;
    if (sizedLength) {
        std::intptr_t wide = 0;
        if (!Read(text - sizeof wide, wide))
            return {};
        length = wide;
    } else {
        std::int32_t narrow = 0;
        if (!Read(text - sizeof narrow, narrow))
            return {};
        length = narrow;
    }
    std::uint16_t width = 0;
    const std::size_t widthAt
        = sizedLength ? 2 * sizeof(std::intptr_t) + (sizeof(void *) == 8 ? 6 : 2) : 10;
    if (!Read(text - widthAt, width) || (width != 1 && width != 2))
        width = 1;
    if (length <= 0 || length > 65536
        || !Readable(reinterpret_cast<const void *>(text), std::size_t(length) * width))
        return {};
    const auto *characters = reinterpret_cast<const char *>(text);
    // A Windows program's narrow text is in its code page.
    if (width == 1)
        return windows::Utf8(
            windows::Wide(std::string_view(characters, std::size_t(length)), CP_ACP));
    return windows::Utf8(
        std::wstring_view(reinterpret_cast<const wchar_t *>(characters), std::size_t(length)));
}

constexpr DWORD FreePascalException = 0xe0465043; // "\xe0FPC"
constexpr DWORD DelphiException = 0x0eedfade;
constexpr DWORD MicrosoftCppException = 0xe06d7363; // "\xe0msc"
// GCC's C++ exceptions on 64-bit Windows: thrown, unwinding, forced.
constexpr DWORD GccExceptions[] = {0x20474343, 0x21474343, 0x22474343};

// What an exception that left an entry says, in words.
std::string ExceptionWords(const EXCEPTION_RECORD &record)
{
    std::string words;
    if (record.ExceptionCode == FreePascalException || record.ExceptionCode == DelphiException) {
        // The object is among the parameters; which one differs between the
        // runtimes and their versions: the first that holds one.
        for (DWORD i = 0; i < record.NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i) {
            words = PascalMessage(
                record.ExceptionInformation[i], record.ExceptionCode == FreePascalException);
            if (!words.empty())
                return words;
        }
        return record.ExceptionCode == FreePascalException
                   ? "a Free Pascal exception, whose message cannot be read"
                   : "a Delphi exception, whose message cannot be read";
    }
    char code[16];
    driver_guard::TLineWriter hex(code, code + sizeof code - 1);
    hex.AppendHex(record.ExceptionCode);
    *hex.End() = '\0';
    if (record.ExceptionCode == MicrosoftCppException)
        return std::string("a C++ exception of Microsoft's compiler (") + code
               + "), which this program cannot read";
    return std::string("exception ") + code;
}

// The crash report of a stack overflow runs on a stack of the guard's own:
// what is left of the thread's, past its last page, may hold no more than
// the exception's record (a thread other than the first has one page of
// room, and Wine keeps no more for SetThreadStackGuarantee).
alignas(16) char overflowStack[64 * 1024];
const char *overflowEntry = nullptr;

[[noreturn]] void ReportOverflow()
{
    ReportCrash(overflowEntry, "stack overflow", EXCEPTION_STACK_OVERFLOW, true);
}

[[noreturn]] void ReportOverflowOnOwnStack(const char *entry)
{
    overflowEntry = entry;
    char *const top = overflowStack + sizeof overflowStack;
#if defined(__x86_64__)
    // 32 bytes of room for the callee's arguments, and the stack aligned to
    // 16 bytes as the call finds it.
    asm volatile("movq %0, %%rsp\n\tsubq $32, %%rsp\n\tcall %P1\n\tud2"
                 :
                 : "r"(top), "i"(&ReportOverflow)
                 : "memory");
#else
    asm volatile("movl %0, %%esp\n\tcall %P1\n\tud2" : : "r"(top), "i"(&ReportOverflow) : "memory");
#endif
    __builtin_unreachable();
}

// A stack overflow on the thread that calls an entry: no handler of the
// driver's can do anything of use with what stack is left, and Windows'
// search for one on a stack that deep may itself run out of it. It is taken
// first, before any other handler.
LONG CALLBACK OnStackOverflow(EXCEPTION_POINTERS *exception)
{
    const char *entry = driver_guard::runningEntry.load(std::memory_order_relaxed);
    if (entry && exception->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW
        && GetCurrentThreadId() == driver_guard::callingThread.load(std::memory_order_relaxed))
        ReportOverflowOnOwnStack(entry);
    return EXCEPTION_CONTINUE_SEARCH;
}

// The words of the exception that left the last entry, for its caller.
thread_local std::string escapedWords;
thread_local bool escaped = false;

std::string EntryNamed()
{
    const char *entry = driver_guard::runningEntry.load(std::memory_order_relaxed);
    std::string named = entry ? entry : "an entry";
    named += "(";
    for (int argument = 0; entry && argument < driver_guard::runningArgumentCount; ++argument) {
        if (argument > 0)
            named += ", ";
        named += std::to_string(driver_guard::runningArguments[argument]);
    }
    return named + ")";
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

// A driver that ends the program in an entry, by the C runtime's exit() or
// by ExitProcess (as Free Pascal's Halt does), is named as a crash is, with
// its status, on standard error and in a box, while the process can still
// show one. Its module's imports of those functions are pointed at ours,
// which say so during an entry's call and then go on to the system's.
using TExitProcess = void(WINAPI *)(UINT);
using TExit = void(__cdecl *)(int);

TExitProcess systemExitProcess = nullptr;
// exit, _exit and _Exit of each C runtime a driver may import them from.
constexpr const wchar_t *Runtimes[] = {L"msvcrt.dll", L"ucrtbase.dll"};
constexpr const char *RuntimeExits[] = {"exit", "_exit", "_Exit"};
constexpr std::size_t ExitCount = std::size(Runtimes) * std::size(RuntimeExits);
TExit runtimeExits[ExitCount] = {};

void ReportExit(std::int64_t status)
{
    const char *entry = driver_guard::runningEntry.load(std::memory_order_relaxed);
    if (!entry)
        return;
    driver_guard::TLineWriter rest(line + lineStart, line + LineSize - 1);
    driver_guard::AppendCall(rest, "ended the program in ", entry);
    rest.Append(", with status ");
    rest.Append(status);
    const std::size_t size = std::size_t(rest.End() - line);
    line[size] = '\n';
    DWORD written = 0;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE)
        WriteFile(error, line, DWORD(size + 1), &written, nullptr);
    ShowInABox(line, size);
}

void WINAPI ExitProcessInDriver(UINT code)
{
    ReportExit(code);
    systemExitProcess(code);
}

template <std::size_t Index>
void __cdecl ExitInDriver(int status)
{
    ReportExit(status);
    runtimeExits[Index](status);
}

template <std::size_t... Index>
constexpr auto MakeExitsInDriver(std::index_sequence<Index...>)
{
    return std::array<TExit, sizeof...(Index)>{&ExitInDriver<Index>...};
}
constexpr auto exitsInDriver = MakeExitsInDriver(std::make_index_sequence<ExitCount>());

void Redirect(void **slot, void *to)
{
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
        return;
    *slot = to;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
}

// Points `module`'s imports of the functions that end the process at ours.
// Each import is known by the address the loader bound it to, which holds
// however the module names it (by name, by ordinal, through an API set).
void WatchExits(HMODULE module)
{
    if (const HMODULE kernel = GetModuleHandleW(L"kernel32.dll"))
        systemExitProcess = reinterpret_cast<TExitProcess>(
            reinterpret_cast<void *>(GetProcAddress(kernel, "ExitProcess")));
    for (std::size_t runtime = 0; runtime < std::size(Runtimes); ++runtime) {
        const HMODULE loaded = GetModuleHandleW(Runtimes[runtime]);
        for (std::size_t exit = 0; loaded && exit < std::size(RuntimeExits); ++exit) {
            runtimeExits[runtime * std::size(RuntimeExits) + exit] = reinterpret_cast<TExit>(
                reinterpret_cast<void *>(GetProcAddress(loaded, RuntimeExits[exit])));
        }
    }

    auto *const base = reinterpret_cast<unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (!module || dos->e_magic != IMAGE_DOS_SIGNATURE)
        return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports
        = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return;
    for (auto *library
         = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         library->FirstThunk != 0; ++library) {
        for (auto **slot = reinterpret_cast<void **>(base + library->FirstThunk); *slot; ++slot) {
            if (systemExitProcess && *slot == reinterpret_cast<void *>(systemExitProcess)) {
                Redirect(slot, reinterpret_cast<void *>(&ExitProcessInDriver));
                continue;
            }
            for (std::size_t exit = 0; exit < ExitCount; ++exit) {
                if (runtimeExits[exit] && *slot == reinterpret_cast<void *>(runtimeExits[exit]))
                    Redirect(slot, reinterpret_cast<void *>(exitsInDriver[exit]));
            }
        }
    }
}

} // namespace

#if defined(__i386__)
extern "C" [[noreturn]] void QuorvelUnwindAndResume(void *frame, EXCEPTION_RECORD *record) __asm__(
    "quorvel_unwind_and_resume");
// Unwinds the handlers the entry linked, up to the routine's own, then
// resumes the routine as if the entry had returned 0.
asm(R"(
    .text
    .globl quorvel_unwind_and_resume
quorvel_unwind_and_resume:
    movl 4(%esp), %eax
    movl 8(%esp), %edx
    pushl $0
    pushl %edx
    pushl $1f
    pushl %eax
    call _RtlUnwind@16
1:
    xorl %eax, %eax
    jmp quorvel_call_resume
)");
#else
extern "C" char QuorvelGuardedResume __asm__("quorvel_guarded_resume");
#endif

extern "C" EXCEPTION_DISPOSITION QuorvelEntryException(EXCEPTION_RECORD *record, void *frame,
    CONTEXT *context, void *dispatcher) __asm__("quorvel_entry_exception");

EXCEPTION_DISPOSITION QuorvelEntryException(
    EXCEPTION_RECORD *record, void *frame, CONTEXT *context, void *dispatcher)
{
    // Unwinding, for an exception caught further up: a C++ one passing.
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    for (const DWORD gcc : GccExceptions) {
        if (record->ExceptionCode == gcc)
            return ExceptionContinueSearch;
    }
    const char *entry = driver_guard::runningEntry.load(std::memory_order_relaxed);
    if (const TFatalException *fatal = Fatal(record->ExceptionCode)) {
        // The process ends as Windows ends it for such a fault: with its code.
        if (!installed || !entry)
            return ExceptionContinueSearch;
        ReportCrash(entry, fatal->description, fatal->code, true);
    }
    escapedWords = ExceptionWords(*record);
    escaped = true;
#if defined(__i386__)
    (void)context;
    (void)dispatcher;
    QuorvelUnwindAndResume(frame, record);
#else
    RtlUnwindEx(frame, &QuorvelGuardedResume, record, nullptr, context,
        static_cast<DISPATCHER_CONTEXT *>(dispatcher)->HistoryTable);
    return ExceptionContinueSearch;
#endif
}

namespace driver_guard {

bool TakeEscapedException(std::string &words)
{
    if (!escaped)
        return false;
    escaped = false;
    words = driverNamed.empty() ? EntryNamed() + ": " + escapedWords
                                : driverNamed + EntryNamed() + ": " + escapedWords;
    return true;
}

} // namespace driver_guard

// The report of an overflow switches to a stack of its own (OnStackOverflow).
void driver_guard::KeepAStackForCrashReports() {}

void WatchDriverCrashes(
    const char *program, const std::filesystem::path &driverFile, const char *boxOption)
{
    const std::u8string file = driverFile.u8string();
    std::string start
        = std::string(program) + ": the driver " + std::string(file.begin(), file.end()) + " ";
    if (start.size() > LineSize / 2)
        start.resize(LineSize / 2);
    start.copy(line, start.size());
    lineStart = start.size();
    driverNamed = "the driver " + std::string(file.begin(), file.end()) + " failed in ";

    boxCommandStart = 0;
    const std::wstring self = windows::ModuleFile(nullptr).wstring();
    if (boxOption && !self.empty()) {
        // "<program>" --option "<the line>": a path has no quotes, nor has
        // the line, whose names are the driver's file and fixed words.
        std::wstring command = L"\"" + self + L"\" ";
        for (const char *c = boxOption; *c; ++c)
            command += wchar_t(*c);
        command += L" \"";
        command.copy(boxCommand, command.size());
        boxCommandStart = command.size();
    }
    if (!installed) {
        reportAsked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        reportDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (reportAsked && reportDone) {
            if (const HANDLE reporter = CreateThread(nullptr, 0, Reporter, nullptr, 0, nullptr))
                CloseHandle(reporter);
        }
        AddVectoredExceptionHandler(1, OnStackOverflow);
        previousAbortHandler = std::signal(SIGABRT, OnAbort);
        if (previousAbortHandler == SIG_ERR)
            previousAbortHandler = SIG_DFL;
        installed = true;
    }
    WatchExits(GetModuleHandleW(driverFile.c_str()));
}
