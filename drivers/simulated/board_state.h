#ifndef QUORVEL_SIMULATED_BOARD_STATE_H
#define QUORVEL_SIMULATED_BOARD_STATE_H

/* The simulated board's outputs, kept apart from the entries: this file's
 * code needs the system's headers, and the file that defines open and close
 * must not see the C library's declarations. */

#include <stdint.h>

enum { BoardOutputCount = 21 };

/* Output `index` (from 0): 1 when open. */
uint8_t BoardOutput(int index);
void SetBoardOutput(int index, uint8_t open);

#endif
