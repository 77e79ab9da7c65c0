/*
 * Turns the panel's and the command line's requests into driver calls, one entry call per method.
 * Each method wraps its call in a lambda for Run, which makes it directly or through the runner.
 */
#include "device/device_commands.h"

#include "device/driver_guard.h"
#include "device/entry_call.h"

#include <cstdint>

namespace {
// The board's set-up values, passed in this order; 888 is 0x378.
constexpr std::int32_t SetupFirst = 888;
constexpr std::int32_t SetupSecond = 10;
constexpr TInputState OpenState = 1;
} // namespace

void TDeviceCommands::Start() const
{
    Run([this] {
        // Made inside the lambda, so that it begins and ends around the call itself, on the thread
        // that makes it.
        const TDriverCallScope call("setup", SetupFirst, SetupSecond);
        entry_call::Setup(driver_.setup, SetupFirst, SetupSecond);
    });
}

void TDeviceCommands::OpenOutput(TOutputNumber output) const
{
    Run([this, output] {
        const TDriverCallScope call("open", output);
        entry_call::Switch(driver_.open, output);
    });
}

void TDeviceCommands::CloseOutput(TOutputNumber output) const
{
    Run([this, output] {
        const TDriverCallScope call("close", output);
        entry_call::Switch(driver_.close, output);
    });
}

std::string_view TDeviceCommands::ReadInput(TInputNumber input) const
{
    TInputState state = 0;
    // Capturing state by reference relies on Run returning only after the call has.
    Run([this, input, &state] {
        const TDriverCallScope call("readin", input);
        state = entry_call::Readin(driver_.readin, input);
    });
    return state == OpenState ? OpenWord : CloseWord;
}
