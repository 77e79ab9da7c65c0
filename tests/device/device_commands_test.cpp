/*
 * Checks the device commands against a fake driver, which records the calls it gets in the shared
 * list calls and answers readin with readinGives. The base fixture resets the fake, then a test
 * issues commands and compares the whole list, in order, with what it expects. Two derived
 * fixtures reuse this to run one body over a table of read results or of numbers.
 */
#include "device/device_commands.h"
#include "tests/fake_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using ::testing::ElementsAre;

using fake_driver::Call;
using fake_driver::calls;
using fake_driver::readinGives;

namespace fake_driver {
// Stays in the namespace of Call, where GoogleTest's argument-dependent lookup finds it.
void PrintTo(const Call &call, std::ostream *out)
{
    *out << ToString(call);
}
} // namespace fake_driver

class DeviceCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override { fake_driver::Reset(); }

    const TDriverLibrary &driver = fake_driver::Library();
    // Declared after driver, which initialises it; members are built in declaration order.
    const TDeviceCommands commands{driver};
};

TEST_F(DeviceCommandsTest, StartMakesOneSetupCallWith888Then10AndEndingMakesNone)
{
    {
        // The inner scope destroys the object before the check, so a call made on ending would
        // appear as a second element.
        const TDeviceCommands started(driver);
        started.Start();
    }
    EXPECT_THAT(calls, ElementsAre(Call{"setup", 888, 10}));
}

TEST_F(DeviceCommandsTest, EveryReadAsksTheDriverAgain)
{
    readinGives = 1;
    EXPECT_EQ(commands.ReadInput(4), "open");
    // A remembered answer would still give "open" here and leave one readin in the list instead of
    // two.
    readinGives = 0;
    EXPECT_EQ(commands.ReadInput(4), "close");
    EXPECT_THAT(calls, ElementsAre(Call{"readin", 4}, Call{"readin", 4}));
}

struct StatusCase {
    const char *name;
    TInputState state;
    std::string_view word;
};

void PrintTo(const StatusCase &status, std::ostream *out)
{
    *out << "readin gives " << int(status.state);
}

class StatusWordTest : public DeviceCommandsTest, public ::testing::WithParamInterface<StatusCase>
{};

TEST_P(StatusWordTest, ComesFromTheReadResult)
{
    readinGives = GetParam().state;
    EXPECT_EQ(commands.ReadInput(7), GetParam().word);
    EXPECT_THAT(calls, ElementsAre(Call{"readin", 7}));
}

// Only 1 reads as open: 2 and 255 guard against a test for non-zero.
INSTANTIATE_TEST_SUITE_P(Readin, StatusWordTest,
    ::testing::Values(StatusCase{"gives_1_open", 1, "open"},
        StatusCase{"gives_0_close", 0, "close"}, StatusCase{"gives_2_close", 2, "close"},
        StatusCase{"gives_255_close", 255, "close"}),
    [](const auto &info) { return std::string(info.param.name); });

struct NumberCase {
    const char *name;
    std::int32_t number;
};

void PrintTo(const NumberCase &number, std::ostream *out)
{
    *out << number.number;
}

class NumberTest : public DeviceCommandsTest, public ::testing::WithParamInterface<NumberCase>
{};

TEST_P(NumberTest, GoesToItsOwnEntryUnchanged)
{
    const std::int32_t number = GetParam().number;
    commands.OpenOutput(number);
    commands.CloseOutput(number);
    commands.ReadInput(number);
    // ElementsAre also checks order and count, so swapped entries or an extra call fail.
    EXPECT_THAT(
        calls, ElementsAre(Call{"open", number}, Call{"close", number}, Call{"readin", number}));
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberTest,
    ::testing::Values(NumberCase{"first", 1}, NumberCase{"last_output", 21},
        NumberCase{"last_input", 16}, NumberCase{"zero", 0}, NumberCase{"minus_one", -1},
        NumberCase{"lowest_32_bit", INT32_MIN}, NumberCase{"highest_32_bit", INT32_MAX}),
    [](const auto &info) { return std::string(info.param.name); });
