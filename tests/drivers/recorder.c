/* Kept apart from the entries: this file needs <stdio.h>, and the file that
 * defines open and close must not see the C library's declarations. */

#include "recorder.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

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
}
