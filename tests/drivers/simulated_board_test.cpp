#include "device/device_commands.h"
#include "device/driver_binding.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

const TDriverBinding &Board()
{
    static const TDriverBinding board = BindDriverLibrary(SIMULATED_BOARD_DIR);
    return board;
}

class SimulatedBoard : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (TOutputNumber output = 1; output <= 21; ++output)
            commands.CloseOutput(output);
    }

    // The inputs that read "open", as their numbers: "5 16".
    std::string OpenInputs() const
    {
        std::string open;
        for (TInputNumber input = 1; input <= 16; ++input) {
            if (commands.ReadInput(input) != TDeviceCommands::OpenWord)
                continue;
            if (!open.empty())
                open += ' ';
            open += std::to_string(input);
        }
        return open;
    }

    const TDeviceCommands commands{Board().entries};
};

} // namespace

TEST_F(SimulatedBoard, IsBoundByNameFromItsFolder)
{
    EXPECT_TRUE(std::filesystem::equivalent(
        Board().file, std::filesystem::path(SIMULATED_BOARD_DIR) / DriverFileName))
        << Board().file;
}

TEST_F(SimulatedBoard, StartsWithEveryOutputClosed)
{
    commands.Start();
    EXPECT_EQ(OpenInputs(), "");
}

TEST_F(SimulatedBoard, ReadsBackTheOutputWiredToEachInput)
{
    commands.OpenOutput(5);
    EXPECT_EQ(commands.ReadInput(5), "open");
    EXPECT_EQ(OpenInputs(), "5");

    commands.OpenOutput(1);
    commands.OpenOutput(16);
    EXPECT_EQ(OpenInputs(), "1 5 16");

    commands.CloseOutput(5);
    EXPECT_EQ(commands.ReadInput(5), "close");
    EXPECT_EQ(OpenInputs(), "1 16");
}

TEST_F(SimulatedBoard, OutputsWithNoInputSwitchWithoutShowing)
{
    for (TOutputNumber output = 17; output <= 21; ++output) {
        commands.OpenOutput(output);
        EXPECT_EQ(Board().entries.readin(output), 0) << "input " << output;
    }
    EXPECT_EQ(OpenInputs(), "");
}

TEST_F(SimulatedBoard, WritesNothingToStandardOutputOrError)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    commands.Start();
    for (const std::int32_t number : {1, 16, 21, 0, 22, -1}) {
        commands.OpenOutput(number);
        commands.ReadInput(number);
        commands.CloseOutput(number);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

class OffTheBoard : public SimulatedBoard, public ::testing::WithParamInterface<std::int32_t>
{};

TEST_P(OffTheBoard, SwitchesNothingAndReadsZero)
{
    const std::int32_t number = GetParam();
    commands.OpenOutput(number);
    EXPECT_EQ(Board().entries.readin(number), 0);
    EXPECT_EQ(commands.ReadInput(number), "close");
    commands.CloseOutput(number);
    EXPECT_EQ(OpenInputs(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, OffTheBoard, ::testing::Values(0, -1, 22, INT32_MIN, INT32_MAX), [](const auto &info) {
        const std::int64_t number = info.param;
        return number < 0 ? "minus_" + std::to_string(-number) : std::to_string(number);
    });
