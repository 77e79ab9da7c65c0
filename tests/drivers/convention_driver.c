/* The recording driver of a 32-bit board's DLL, its entries built in one of
 * the calling conventions such DLLs have: the C one (ENTRIES_CDECL), the
 * standard call (ENTRIES_STDCALL: the entry pops its arguments) or the
 * register one (ENTRIES_REGISTER: the first three arguments in EAX, EDX and
 * ECX) or the fast call (ENTRIES_FASTCALL: the first two in ECX and EDX,
 * exported under the plain names). It appends "open 5" and the like to QUORVEL_DRIVER_LOG; readin
 * gives QUORVEL_DRIVER_READIN, or 0.
 *
 * Driver.h declares the entries in the C convention, so this file declares
 * its own. */

#include "recorder.h"

#include <stdint.h>
#include <stdlib.h>

#if defined(ENTRIES_STDCALL)
#define ENTRY __declspec(dllexport) __attribute__((stdcall))
#elif defined(ENTRIES_REGISTER)
#define ENTRY __declspec(dllexport) __attribute__((regparm(3)))
#elif defined(ENTRIES_CDECL)
#define ENTRY __declspec(dllexport) __attribute__((cdecl))
#elif defined(ENTRIES_FASTCALL)
#define ENTRY __attribute__((fastcall))
/* A fast call's names are decorated ("@open@4"): these are the plain ones,
 * exported as such. */
ENTRY void setup(int32_t first, int32_t second) __asm__("_setup");
ENTRY void open(int32_t output) __asm__("_open");
ENTRY void close(int32_t output) __asm__("_close");
ENTRY uint8_t readin(int32_t input) __asm__("_readin");
__asm__(".section .drectve\n"
        ".ascii \" -export:setup -export:open -export:close -export:readin\"\n"
        ".text\n");
#else
#error "name the entries' calling convention"
#endif

/* Bits above the result's byte, which a caller must not read: readin leaves
 * them in EAX. */
static volatile int32_t above = 0x5a00;

ENTRY void setup(int32_t first, int32_t second)
{
    RecordCall("setup", first, &second);
}

ENTRY void open(int32_t output)
{
    RecordCall("open", output, 0);
}

ENTRY void close(int32_t output)
{
    RecordCall("close", output, 0);
}

ENTRY uint8_t readin(int32_t input)
{
    const char *result = getenv("QUORVEL_DRIVER_READIN");
    RecordCall("readin", input, 0);
    return (uint8_t)(above | (result ? atoi(result) : 0));
}
