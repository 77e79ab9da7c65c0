/* A driver for the binding's tests, built once for each entry it leaves out
 * (LACKS_SETUP, LACKS_OPEN, LACKS_CLOSE or LACKS_READIN). */

#include "Driver.h"

#ifndef LACKS_SETUP
void setup(int32_t first, int32_t second)
{
    (void)first;
    (void)second;
}
#endif

#ifndef LACKS_OPEN
void open(int32_t output)
{
    (void)output;
}
#endif

#ifndef LACKS_CLOSE
void close(int32_t output)
{
    (void)output;
}
#endif

#ifndef LACKS_READIN
uint8_t readin(int32_t input)
{
    (void)input;
    return 0;
}
#endif
