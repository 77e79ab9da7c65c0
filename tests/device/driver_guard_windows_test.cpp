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

// Binds the crashing driver as the program does, watches it and makes the
// call through the device commands. Exits with 0 if the process survives.
[[noreturn]] void CallTheCrashingDriver(void (*call)(const TDeviceCommands &))
{
    const TDriverBinding driver = BindDriverLibrary(CrashingDriver.parent_path());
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

std::string CrashLine(const std::string &rest)
{
    const std::u8string file = std::filesystem::absolute(CrashingDriver).u8string();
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
