#ifndef QUORVEL_TEST_RECORDER_H
#define QUORVEL_TEST_RECORDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Appends "entry first" or "entry first second" to the log, when one is
 * named; then waits, when asked to (QUORVEL_DRIVER_PAUSE_IN, _MS). */
void RecordCall(const char *entry, int32_t first, const int32_t *second);

#ifdef __cplusplus
}
#endif

#endif
