/* Closes a file through the C runtime's close, as a runtime linked into a
 * driver does (libstdc++'s random_device, say), from a file of its own that
 * includes the runtime's headers, and records what close gave. Were the call
 * bound to the driver's close entry, the log would show that entry's call
 * first. */

#include "recorder.h"

#include <fcntl.h>
#include <io.h>

void CloseThroughTheRuntime(void)
{
    const int file = _open("NUL", _O_RDONLY);
    RecordCall("the runtime's close gave", close(file), 0);
}
