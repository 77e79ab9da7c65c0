/* A driver for tests whose entries crash as a faulty driver's might: open
 * writes through a null pointer, close aborts, readin divides by zero (which
 * traps on x86), and setup, only when QUORVEL_DRIVER_CRASH_IN_SETUP asks,
 * writes through a null pointer ("null"), overflows its stack ("overflow")
 * or ends the program with exit(3) ("exit"); otherwise setup returns, so the
 * program reaches its window. */

#include "Driver.h"

#include <stdlib.h>
#include <string.h>

/* Read through volatile objects, so the compiler cannot see the fault and
 * put a trap of its own in its place. */
static int *volatile nowhere = 0;
static volatile int zero = 0;
static volatile int deeper = 1;

static int Overflow(int depth)
{
    volatile char frame[1024];
    frame[0] = (char)depth;
    if (deeper)
        return Overflow(depth + 1) + frame[0];
    return frame[0];
}

void setup(int32_t first, int32_t second)
{
    const char *crash = getenv("QUORVEL_DRIVER_CRASH_IN_SETUP");
    if (crash && strcmp(crash, "null") == 0)
        *nowhere = first + second;
    if (crash && strcmp(crash, "overflow") == 0)
        Overflow(first + second);
    if (crash && strcmp(crash, "exit") == 0)
        exit(3);
}

void open(int32_t output)
{
    *nowhere = output;
}

void close(int32_t output)
{
    (void)output;
    abort();
}

uint8_t readin(int32_t input)
{
    return (uint8_t)(input / zero);
}
