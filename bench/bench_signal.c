/* Apart from the entries: <unistd.h> declares the C library's close. */
#include "bench_signal.h"

#include <stdlib.h>
#include <unistd.h>

static int signal_fd = -1;

void OpenSignal(void)
{
    const char *fd = getenv("QUORVEL_BENCH_FD");
    signal_fd = fd ? atoi(fd) : -1;
}

void Signal(void)
{
    if (signal_fd >= 0)
        (void)!write(signal_fd, "", 1);
}
