/* The benchmark's driver: each call to open writes one byte to the pipe named
 * by QUORVEL_BENCH_FD, so that the clicker sees the call arrive. Nothing else
 * is done, so the figures are the panel's own. */
#include "Driver.h"
#include "bench_signal.h"

void setup(int32_t first, int32_t second)
{
    (void)first;
    (void)second;
    OpenSignal();
}

void open(int32_t output)
{
    (void)output;
    Signal();
}

void close(int32_t output)
{
    (void)output;
}

uint8_t readin(int32_t input)
{
    (void)input;
    return 0;
}
