/* A driver for tests of what leaves an entry on Windows, as QUORVEL_DRIVER_DOES
 * says (see seh_work.c): an exception of its own code, a fault it handles
 * itself, a stack overflow, a fault on a thread of its own. Each call is
 * logged first, as the recording driver's are. */

#include "Driver.h"
#include "recorder.h"

/* In seh_work.c, which may see the system's declarations. */
void DoAsAsked(const char *entry);
uint8_t ReadAsAsked(void);

void setup(int32_t first, int32_t second)
{
    RecordCall("setup", first, &second);
}

void open(int32_t output)
{
    RecordCall("open", output, 0);
    DoAsAsked("open");
}

void close(int32_t output)
{
    RecordCall("close", output, 0);
}

uint8_t readin(int32_t input)
{
    RecordCall("readin", input, 0);
    return ReadAsAsked();
}
