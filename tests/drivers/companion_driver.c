/* A driver that needs a DLL of its own, companion.dll, which lies beside it:
 * readin gives what that DLL gives. */

#include "Driver.h"

__declspec(dllimport) int companion_value(void);

void setup(int32_t first, int32_t second)
{
    (void)first;
    (void)second;
}

void open(int32_t output)
{
    (void)output;
}

void close(int32_t output)
{
    (void)output;
}

uint8_t readin(int32_t input)
{
    (void)input;
    return (uint8_t)companion_value();
}
