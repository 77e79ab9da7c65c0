// A crash in the driver on Windows: the line that names it, and the code the
// process ends with, as Windows ends it for that fault.

#include "device/device_commands.h"
#include "device/driver_binding.h"
#include "device/driver_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::filesystem::path CrashingDriver
    = std::filesystem::path(TEST_DRIVERS_DIR) / "crashing" / DriverFileName;
const std::filesystem::path SehDriverFile
    = std::filesystem::path(TEST_DRIVERS_DIR) / "seh" / DriverFileName;

// Binds the crashing driver as the program does, watches it and makes the
// call through the device commands. Exits with 0 if the process survives.
[[noreturn]] void CallTheCrashingDriver(
    void (*call)(const TDeviceCommands &), const std::filesystem::path &file = CrashingDriver)
{
    const TDriverBinding driver = BindDriverLibrary(file.parent_path());
    WatchDriverCrashes("quorvel-demo", driver.file);
    const TDeviceCommands commands(driver.entries);
    call(commands);
    std::exit(0);
}

// The last handler of a fault: a standard call on 32-bit Windows, which a
// lambda cannot be.
LONG WINAPI ExitWithTheFaultsCode(EXCEPTION_POINTERS *fault)
{
    ExitProcess(fault->ExceptionRecord->ExceptionCode);
}

std::string CrashLine(const std::string &rest, const std::filesystem::path &driver = CrashingDriver)
{
    const std::u8string file = std::filesystem::absolute(driver).u8string();
    return "quorvel-demo: the driver " + std::string(file.begin(), file.end()) + " crashed in "
           + rest;
}

} // namespace

TEST(DriverGuard, AnAccessViolationIsNamedAndEndsTheProcessWithItsCode)
{
    EXPECT_EXIT(CallTheCrashingDriver([](const TDeviceCommands &device) { device.OpenOutput(5); }),
        ::testing::ExitedWithCode(int(0xc0000005)),
        ::testing::HasSubstr(CrashLine("open(5): access violation (0xc0000005)")));
}

// A driver that ends the program in an entry, by the C runtime's exit(), is
// named with its status; the program's own end says nothing.
TEST(DriverGuard, ADriverThatEndsTheProgramIsNamedWithItsStatus)
{
    EXPECT_EXIT(CallTheCrashingDriver([](const TDeviceCommands &device) {
        _putenv_s("QUORVEL_DRIVER_CRASH_IN_SETUP", "exit");
        device.Start();
    }),
        ::testing::ExitedWithCode(3),
        ::testing::HasSubstr("quorvel-demo: the driver "
                             + std::string(reinterpret_cast<const char *>(
                                 std::filesystem::absolute(CrashingDriver).u8string().c_str()))
                             + " ended the program in setup(888, 10), with status 3"));
    EXPECT_EXIT(CallTheCrashingDriver([](const TDeviceCommands &device) { device.Start(); }),
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("quorvel-demo")));
}

TEST(DriverGuard, ADivisionByZeroIsNamed)
{
    EXPECT_EXIT(CallTheCrashingDriver([](const TDeviceCommands &device) { device.ReadInput(3); }),
        ::testing::ExitedWithCode(int(0xc0000094)),
        ::testing::HasSubstr(CrashLine("readin(3): integer division by zero (0xc0000094)")));
}

// abort() in the driver: its own, or its C++ runtime's for an exception it
// cannot pass on.
TEST(DriverGuard, AnAbortIsNamedAndEndsTheProcessWithTheRuntimesStatus)
{
    EXPECT_EXIT(CallTheCrashingDriver([](const TDeviceCommands &device) { device.CloseOutput(7); }),
        ::testing::ExitedWithCode(3),
        ::testing::HasSubstr(CrashLine("close(7): aborted (SIGABRT)\n")));
}

TEST(DriverGuard, AFaultOutsideTheDriverIsNotNamedAsItsCrash)
{
    EXPECT_EXIT(
        {
            const TDriverBinding driver = BindDriverLibrary(CrashingDriver.parent_path());
            WatchDriverCrashes("quorvel-demo", driver.file);
            // The fault then reaches the last handler, which ends the process
            // quietly with its code, after the watcher has had its look.
            SetUnhandledExceptionFilter(ExitWithTheFaultsCode);
            int *volatile nowhere = nullptr;
            *nowhere = 1;
        },
        ::testing::ExitedWithCode(int(0xc0000005)),
        ::testing::Not(::testing::HasSubstr("crashed in")));
}

// What the SEH test driver does, for the test's life.
class SehDriver : public ::testing::Test
{
protected:
    void TearDown() override { _putenv_s("QUORVEL_DRIVER_DOES", ""); }
    static void Does(const char *what) { _putenv_s("QUORVEL_DRIVER_DOES", what); }
};

// An exception of any code that leaves an entry is that call's failure, in
// words that name the driver, the entry and its argument; the next call is
// made as any other.
TEST_F(SehDriver, AnExceptionThatLeavesAnEntryIsItsFailureAndTheProgramGoesOn)
{
    const TDriverBinding driver = BindDriverLibrary(SehDriverFile.parent_path());
    WatchDriverCrashes("quorvel-demo", driver.file);
    const TDeviceCommands device(driver.entries);
    Does("raise");
    for (const int input : {3, 16}) {
        try {
            device.ReadInput(input);
            ADD_FAILURE() << "readin returned";
        } catch (const std::runtime_error &error) {
            const std::u8string file = std::filesystem::absolute(SehDriverFile).u8string();
            EXPECT_EQ(std::string(error.what()),
                "the driver " + std::string(file.begin(), file.end()) + " failed in readin("
                    + std::to_string(input) + "): exception 0xe0001234");
        }
    }
    Does("");
    EXPECT_EQ(device.ReadInput(1), "close");
    device.OpenOutput(2);
}

// A driver that probes what it may not read under a handler of its own (the
// system's IsBadReadPtr) has handled what it met: no crash.
TEST_F(SehDriver, AFaultTheDriverHandlesItselfIsNoCrash)
{
    Does("probe");
    EXPECT_EXIT(CallTheCrashingDriver(
                    [](const TDeviceCommands &device) {
                        if (device.ReadInput(1) != "open")
                            std::exit(2);
                    },
                    SehDriverFile),
        ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("crashed in")));
}

TEST_F(SehDriver, AStackOverflowInAnEntryIsNamed)
{
    Does("overflow");
    EXPECT_EXIT(CallTheCrashingDriver(
                    [](const TDeviceCommands &device) { device.OpenOutput(2); }, SehDriverFile),
        ::testing::ExitedWithCode(int(0xc00000fd)),
        ::testing::HasSubstr(CrashLine("open(2): stack overflow (0xc00000fd)", SehDriverFile)));
}

// A fault on a thread of the driver's own, while an entry runs, is not that
// entry's crash: it takes its course as any other thread's.
TEST_F(SehDriver, AFaultOnAnotherThreadIsNotBlamedOnTheEntry)
{
    Does("thread-fault");
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(ExitWithTheFaultsCode);
            CallTheCrashingDriver(
                [](const TDeviceCommands &device) { device.OpenOutput(4); }, SehDriverFile);
        },
        ::testing::ExitedWithCode(int(0xc0000005)),
        ::testing::Not(::testing::HasSubstr("crashed in")));
}
