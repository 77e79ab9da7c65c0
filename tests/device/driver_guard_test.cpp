#include "device/device_commands.h"
#include "device/driver_binding.h"
#include "device/driver_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace {

const std::filesystem::path CrashingDriver
    = std::filesystem::path(TEST_DRIVERS_DIR) / "crashing" / DriverFileName;

std::string CrashLine(const std::string &rest)
{
    return "quorvel-demo: the driver " + CrashingDriver.string() + " crashed in " + rest + '\n';
}

// In the child about to crash: no core file, which the system may write into
// the current folder, and a stack of a bounded size, so that an overflow
// comes soon.
void PrepareToCrash()
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    constexpr rlim_t Stack = 8 * 1024 * 1024;
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur > Stack) {
        stack.rlim_cur = Stack;
        setrlimit(RLIMIT_STACK, &stack);
    }
}

// Binds the crashing driver as the program does, watches it and makes the
// call through the device commands. Exits with 0 if the process survives.
[[noreturn]] void CallTheCrashingDriver(void (*call)(const TDeviceCommands &))
{
    PrepareToCrash();
    const TDriverBinding driver = BindDriverLibrary(CrashingDriver.parent_path());
    WatchDriverCrashes("quorvel-demo", driver.file);
    const TDeviceCommands commands(driver.entries);
    call(commands);
    std::exit(0);
}

struct CrashCase {
    const char *name;
    void (*call)(const TDeviceCommands &);
    int signal;
    const char *line; // what follows "crashed in "
};

void PrintTo(const CrashCase &crash, std::ostream *out)
{
    *out << crash.name;
}

class DriverCrashTest : public ::testing::TestWithParam<CrashCase>
{};

// The handler that was there before, as a sanitizer's would be: says what it
// was told of the signal's origin and ends the process with status 3.
void HandlerInstalledBefore(int, siginfo_t *info, void *)
{
    const std::string_view said
        = info->si_code == SEGV_MAPERR ? "the handler installed before, told of a fault\n"
          : info->si_code == SI_TKILL  ? "the handler installed before, told of a raised signal\n"
                                       : "the handler installed before, told of something else\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, said.data(), said.size());
    _exit(3);
}

struct ChainCase {
    const char *name;
    void (*call)(const TDeviceCommands &);
    int signal;
    const char *line;
    const char *told;
};

void PrintTo(const ChainCase &crash, std::ostream *out)
{
    *out << crash.name;
}

class HandlerInstalledBeforeTest : public ::testing::TestWithParam<ChainCase>
{};

} // namespace

TEST_P(DriverCrashTest, WritesOneLineAndEndsByTheSignal)
{
    EXPECT_EXIT(CallTheCrashingDriver(GetParam().call),
        ::testing::KilledBySignal(GetParam().signal), ::testing::Eq(CrashLine(GetParam().line)));
}

INSTANTIATE_TEST_SUITE_P(Entry, DriverCrashTest,
    ::testing::Values(CrashCase{"open_writes_through_a_null_pointer",
                          [](const TDeviceCommands &commands) { commands.OpenOutput(5); }, SIGSEGV,
                          "open(5): segmentation fault (SIGSEGV)"},
        CrashCase{"close_aborts",
            [](const TDeviceCommands &commands) { commands.CloseOutput(INT32_MIN); }, SIGABRT,
            "close(-2147483648): aborted (SIGABRT)"},
        CrashCase{"readin_divides_by_zero",
            [](const TDeviceCommands &commands) { commands.ReadInput(INT32_MAX); }, SIGFPE,
            "readin(2147483647): arithmetic exception (SIGFPE)"},
        CrashCase{"setup_writes_through_a_null_pointer",
            [](const TDeviceCommands &commands) {
                setenv("QUORVEL_DRIVER_CRASH_IN_SETUP", "null", 1);
                commands.Start();
            },
            SIGSEGV, "setup(888, 10): segmentation fault (SIGSEGV)"},
        // Only a handler on a stack of its own can run when the stack is full.
        CrashCase{"setup_overflows_its_stack",
            [](const TDeviceCommands &commands) {
                setenv("QUORVEL_DRIVER_CRASH_IN_SETUP", "overflow", 1);
                commands.Start();
            },
            SIGSEGV, "setup(888, 10): segmentation fault (SIGSEGV)"}),
    [](const auto &info) { return std::string(info.param.name); });

// Once the driver's call has returned, a crash is the program's own, and
// ends it as it would have ended unwatched.
TEST(DriverCrash, ACrashOutsideADriverCallWritesNothing)
{
    EXPECT_EXIT(CallTheCrashingDriver([](const TDeviceCommands &commands) {
        commands.Start();
        raise(SIGSEGV);
    }),
        ::testing::KilledBySignal(SIGSEGV), ::testing::Eq(""));
}

// A driver that ends the program itself, in a call, is named as a crash is,
// with the status it gave; the program's own end says nothing.
TEST(DriverCrash, ADriverThatEndsTheProgramIsNamedWithItsStatus)
{
    EXPECT_EXIT(CallTheCrashingDriver([](const TDeviceCommands &commands) {
        setenv("QUORVEL_DRIVER_CRASH_IN_SETUP", "exit", 1);
        commands.Start();
    }),
        ::testing::ExitedWithCode(3),
        ::testing::Eq("quorvel-demo: the driver " + CrashingDriver.string()
                      + " ended the program in setup(888, 10), with status 3\n"));
    EXPECT_EXIT(CallTheCrashingDriver([](const TDeviceCommands &commands) { commands.Start(); }),
        ::testing::ExitedWithCode(0), ::testing::Eq(""));
}

// After the line, the handler that was there before is given the signal with
// what the system said of it: for a fault, where it happened, not a signal
// raised again. A raised signal, as abort's, is not raised a second time by
// the system, so it must be handed on.
TEST_P(HandlerInstalledBeforeTest, IsCalledAfterTheLineWithTheSignalsOrigin)
{
    EXPECT_EXIT(
        {
            struct sigaction before {};
            before.sa_sigaction = HandlerInstalledBefore;
            before.sa_flags = SA_SIGINFO;
            sigaction(GetParam().signal, &before, nullptr);
            CallTheCrashingDriver(GetParam().call);
        },
        ::testing::ExitedWithCode(3),
        ::testing::Eq(CrashLine(GetParam().line) + "the handler installed before, told of "
                      + GetParam().told + '\n'));
}

INSTANTIATE_TEST_SUITE_P(Crash, HandlerInstalledBeforeTest,
    ::testing::Values(ChainCase{"segmentation_fault",
                          [](const TDeviceCommands &commands) { commands.OpenOutput(7); }, SIGSEGV,
                          "open(7): segmentation fault (SIGSEGV)", "a fault"},
        ChainCase{"abort", [](const TDeviceCommands &commands) { commands.CloseOutput(7); },
            SIGABRT, "close(7): aborted (SIGABRT)", "a raised signal"}),
    [](const auto &info) { return std::string(info.param.name); });
