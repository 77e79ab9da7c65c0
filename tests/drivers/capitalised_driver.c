/* A driver whose entries are exported with capitals, as programmers of some
 * languages write them: Setup, Open, Close and Readin, where the names must
 * be setup, open, close and readin. */

#include <stdint.h>

#ifdef _WIN32
#define EXPORTED __declspec(dllexport)
#else
#define EXPORTED __attribute__((visibility("default")))
#endif

EXPORTED void Setup(int32_t first, int32_t second)
{
    (void)first;
    (void)second;
}

EXPORTED void Open(int32_t output)
{
    (void)output;
}

EXPORTED void Close(int32_t output)
{
    (void)output;
}

EXPORTED uint8_t Readin(int32_t input)
{
    (void)input;
    return 0;
}
