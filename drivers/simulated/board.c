/* The simulated board: 21 outputs and 16 inputs, with input n wired back to
 * output n, so reading an input tells whether its output is open. All outputs
 * are closed at start. Numbers off the board switch nothing and read 0. */

#include "Driver.h"

enum { OutputCount = 21, InputCount = 16 };

static uint8_t outputs[OutputCount];

static int IsOutput(int32_t number)
{
    return number >= 1 && number <= OutputCount;
}

void setup(int32_t first, int32_t second)
{
    /* A simulated board has no port to find and no timing to set. */
    (void)first;
    (void)second;
}

void open(int32_t output)
{
    if (IsOutput(output))
        outputs[output - 1] = 1;
}

void close(int32_t output)
{
    if (IsOutput(output))
        outputs[output - 1] = 0;
}

uint8_t readin(int32_t input)
{
    return input >= 1 && input <= InputCount ? outputs[input - 1] : 0;
}
