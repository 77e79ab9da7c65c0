// A driver for tests that reports a failure as a driver written in C++ may:
// by throwing from the entry that QUORVEL_DRIVER_THROW_IN names (setup, open,
// close or readin; see thrower.h). Every call is first logged, as the
// recording driver logs it; readin otherwise gives 0.

#include "Driver.h"
#include "recorder.h"
#include "thrower.h"

void setup(int32_t first, int32_t second)
{
    RecordCall("setup", first, &second);
    ThrowIfAsked("setup", first, &second);
}

void open(int32_t output)
{
    RecordCall("open", output, nullptr);
    ThrowIfAsked("open", output, nullptr);
}

void close(int32_t output)
{
    RecordCall("close", output, nullptr);
    ThrowIfAsked("close", output, nullptr);
}

uint8_t readin(int32_t input)
{
    RecordCall("readin", input, nullptr);
    ThrowIfAsked("readin", input, nullptr);
    return 0;
}
