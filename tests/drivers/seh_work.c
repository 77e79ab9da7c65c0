/* What the SEH test driver's entries do, as QUORVEL_DRIVER_DOES says:
 *   raise         readin raises exception 0xe0001234, a code of its own
 *   probe         readin probes an address no program may read, under the
 *                 system's own handler (IsBadReadPtr), and gives 1 when it
 *                 cannot be read, as drivers probe ports and pointers
 *   overflow      open recurses until its stack is gone
 *   thread-fault  open waits for a thread of its own that writes through a
 *                 null pointer */

#include <windows.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static int *volatile nowhere = 0;
static volatile int deeper = 1;

static int Asked(const char *what)
{
    const char *does = getenv("QUORVEL_DRIVER_DOES");
    return does && strcmp(does, what) == 0;
}

static int Overflow(int depth)
{
    volatile char frame[1024];
    frame[0] = (char)depth;
    if (deeper)
        return Overflow(depth + 1) + frame[0];
    return frame[0];
}

static DWORD WINAPI Fault(void *unused)
{
    (void)unused;
    *nowhere = 1;
    return 0;
}

void DoAsAsked(const char *entry)
{
    (void)entry;
    if (Asked("overflow"))
        Overflow(1);
    if (Asked("thread-fault")) {
        HANDLE thread = CreateThread(NULL, 0, Fault, NULL, 0, NULL);
        WaitForSingleObject(thread, INFINITE);
    }
}

uint8_t ReadAsAsked(void)
{
    if (Asked("raise"))
        RaiseException(0xe0001234, 0, 0, NULL);
    if (Asked("probe"))
        return IsBadReadPtr((const void *)16, 4) ? 1 : 0;
    return 0;
}
