/* A driver for tests that keeps a line to its device open, as a real driver
 * keeps its socket or serial line: setup opens the file named by
 * QUORVEL_DRIVER_LINE, holds it to the end, and logs which descriptor it got
 * ("line 3") after its own call. Its calls are logged as the recording
 * driver's are; every input reads open. */

#include "Driver.h"
#include "recorder.h"

/* In line.c, which may see the C library's declarations. */
void OpenLine(void);

void setup(int32_t first, int32_t second)
{
    RecordCall("setup", first, &second);
    OpenLine();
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
    RecordCall("readin", input, 0);
    return 1;
}
