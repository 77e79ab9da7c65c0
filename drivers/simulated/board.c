/* The simulated board: 21 outputs and 16 inputs, with input n wired back to
 * output n, so reading an input tells whether its output is open. It is one
 * board for all the programs of a user's login (board_state.c), all outputs
 * closed when it is first used; on Windows, one board for all of a user's
 * programs until its file is deleted (board_state_windows.c). Numbers off
 * the board switch nothing and read 0. */

#include "Driver.h"
#include "board_state.h"

enum { OutputCount = BoardOutputCount, InputCount = 16 };

static int IsOutput(int32_t number)
{
    return number >= 1 && number <= OutputCount;
}

void setup(int32_t first, int32_t second)
{
    /* A simulated board has no port to find and no timing to set. */
    (void)first;
    (void)second;
}

void open(int32_t output)
{
    if (IsOutput(output))
        SetBoardOutput(output - 1, 1);
}

void close(int32_t output)
{
    if (IsOutput(output))
        SetBoardOutput(output - 1, 0);
}

uint8_t readin(int32_t input)
{
    return input >= 1 && input <= InputCount ? BoardOutput(input - 1) : 0;
}
