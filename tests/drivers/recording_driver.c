/* A driver for tests that appends a line for every call it gets ("open 5") to
 * the file named by QUORVEL_DRIVER_LOG. readin gives the number in
 * QUORVEL_DRIVER_READIN, or 0. */

#include "Driver.h"
#include "recorder.h"

#include <stdlib.h>

#ifdef CLOSE_THROUGH_THE_RUNTIME
void CloseThroughTheRuntime(void);
#endif

void setup(int32_t first, int32_t second)
{
#ifdef CLOSE_THROUGH_THE_RUNTIME
    CloseThroughTheRuntime();
#endif
    RecordCall("setup", first, &second);
}

void open(int32_t output)
{
    RecordCall("open", output, 0);
}

void close(int32_t output)
{
    RecordCall("close", output, 0);
}

uint8_t readin(int32_t input)
{
    const char *result = getenv("QUORVEL_DRIVER_READIN");
    RecordCall("readin", input, 0);
    return result ? (uint8_t)atoi(result) : 0;
}
