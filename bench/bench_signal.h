#ifndef BENCH_SIGNAL_H
#define BENCH_SIGNAL_H

/* Reads QUORVEL_BENCH_FD; without it, Signal does nothing. */
void OpenSignal(void);
/* One byte to the pipe. */
void Signal(void);

#endif
