/* The line driver's line, apart from its entries: this file needs <fcntl.h>,
 * which declares the C library's open. That name is the driver's own entry
 * here, so the line is opened by openat. */

#define _POSIX_C_SOURCE 200809L

#include "recorder.h"

#include <fcntl.h>
#include <stdlib.h>

void OpenLine(void)
{
    const char *path = getenv("QUORVEL_DRIVER_LINE");
    if (!path || !*path)
        return;
    /* Never closed: the program may write to it for as long as it runs. */
    RecordCall("line", openat(AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND, 0600), 0);
}
