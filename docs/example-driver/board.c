/* A board of eight relays that reads each relay back as an input: the
 * smallest complete driver for the panel. */
#include <Driver.h>

enum { Relays = 8 };
static uint8_t relays[Relays];

void setup(int32_t first, int32_t second)
{
    (void)first;
    (void)second;
}

void open(int32_t output)
{
    if (output >= 1 && output <= Relays)
        relays[output - 1] = 1;
}

void close(int32_t output)
{
    if (output >= 1 && output <= Relays)
        relays[output - 1] = 0;
}

uint8_t readin(int32_t input)
{
    return input >= 1 && input <= Relays ? relays[input - 1] : 0;
}
