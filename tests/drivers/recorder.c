/* Kept apart from the entries: this file needs <stdio.h>, and the file that
 * defines open and close must not see the C library's declarations. */

#define _POSIX_C_SOURCE 200809L /* nanosleep */

#include "recorder.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

/* A driver that takes its time: the entry QUORVEL_DRIVER_PAUSE_IN names waits
 * QUORVEL_DRIVER_PAUSE_MS milliseconds after it is logged. */
static void PauseIfAsked(const char *entry)
{
    const char *asked = getenv("QUORVEL_DRIVER_PAUSE_IN");
    const char *ms = getenv("QUORVEL_DRIVER_PAUSE_MS");
    if (!asked || !ms || strcmp(asked, entry) != 0)
        return;
    const long wait = atol(ms);
#ifdef _WIN32
    Sleep((DWORD)wait);
#else
    const struct timespec pause = {wait / 1000, (wait % 1000) * 1000000L};
    nanosleep(&pause, NULL);
#endif
}

void RecordCall(const char *entry, int32_t first, const int32_t *second)
{
    const char *path = getenv("QUORVEL_DRIVER_LOG");
    if (!path || !*path)
        return;
    /* Opened for each call, so a test reads every line as soon as it is made. */
    FILE *log = fopen(path, "a");
    if (!log)
        return;
    if (second)
        fprintf(log, "%s %" PRId32 " %" PRId32 "\n", entry, first, *second);
    else
        fprintf(log, "%s %" PRId32 "\n", entry, first);
    fclose(log);
    PauseIfAsked(entry);
}
