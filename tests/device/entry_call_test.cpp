// The 32-bit program's calls into board drivers of each calling convention:
// the numbers arrive, readin's result is read, the stack stays as it was.

#include "device/device_commands.h"
#include "device/driver_binding.h"

#include "tests/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path TestDrivers = TEST_DRIVERS_DIR;

std::string ReadFile(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stack pointer of the caller at the point of the call.
[[gnu::noinline]] std::uintptr_t StackPointer()
{
    std::uintptr_t pointer;
    asm volatile("movl %%esp, %0" : "=r"(pointer));
    return pointer;
}

class EntryCall : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { _putenv_s("QUORVEL_DRIVER_LOG", log.string().c_str()); }
    void TearDown() override
    {
        _putenv_s("QUORVEL_DRIVER_LOG", "");
        _putenv_s("QUORVEL_DRIVER_READIN", "");
    }

    TempFolder scratch;
    const std::filesystem::path log = scratch.path() / "calls.log";
    const TDriverBinding driver = BindDriverLibrary(TestDrivers / GetParam());
};

TEST_P(EntryCall, TheNumbersArriveAndReadinsResultIsItsLowByte)
{
    const TDeviceCommands device(driver.entries);
    device.Start();
    device.OpenOutput(5);
    device.CloseOutput(-21);
    _putenv_s("QUORVEL_DRIVER_READIN", "1");
    EXPECT_EQ(device.ReadInput(16), "open");
    _putenv_s("QUORVEL_DRIVER_READIN", "0");
    EXPECT_EQ(device.ReadInput(2147483647), "close");
    _putenv_s("QUORVEL_DRIVER_READIN", "257");
    EXPECT_EQ(device.ReadInput(1), "open");
    EXPECT_EQ(
        ReadFile(log), "setup 888 10\nopen 5\nclose -21\nreadin 16\nreadin 2147483647\nreadin 1\n");
}

TEST_P(EntryCall, AThousandCallsLeaveTheStackAsItWas)
{
    const TDeviceCommands device(driver.entries);
    _putenv_s("QUORVEL_DRIVER_LOG", "");
    const std::uintptr_t before = StackPointer();
    for (int call = 0; call < 1000; ++call) {
        device.OpenOutput(call);
        device.CloseOutput(call);
        device.ReadInput(call);
    }
    device.Start();
    EXPECT_EQ(StackPointer(), before);
}

INSTANTIATE_TEST_SUITE_P(Conventions, EntryCall,
    ::testing::Values("cdecl", "stdcall", "register", "fastcall"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// A standard call's entries exported under their decorated names ("open@4")
// are not the entries' names; the message says what is there instead.
TEST(EntryCallBinding, DecoratedNamesAreNamedInTheMissingEntrysMessage)
{
    try {
        BindDriverLibrary(TestDrivers / "decorated");
        ADD_FAILURE() << "bound";
    } catch (const TDriverBindError &error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("lacks the entry \"setup\": "));
        EXPECT_THAT(error.what(),
            ::testing::HasSubstr("; it exports \"setup@8\", a decorated name, where the "
                                 "entries' plain names are needed: a DLL built with GCC "
                                 "exports them with -Wl,--kill-at"));
    }
}

// Entries that change EBX, ESI, EDI and EBP: the caller's values in them,
// its loop's counter and sums here, come back as they were.
TEST(EntryCallRegisters, AnEntryThatChangesARegisterItMustKeepChangesNoneOfTheCallers)
{
    const TDriverBinding driver = BindDriverLibrary(TestDrivers / "clobbering");
    const TDeviceCommands device(driver.entries);
    const std::uintptr_t before = StackPointer();
    int opened = 0;
    long long sum = 0;
    for (int call = 0; call < 100; ++call) {
        device.Start();
        device.OpenOutput(call);
        device.CloseOutput(call);
        opened += device.ReadInput(call) == "open";
        sum += call;
    }
    EXPECT_EQ(opened, 100);
    EXPECT_EQ(sum, 4950);
    EXPECT_EQ(StackPointer(), before);
}

} // namespace
