/* The entries of a driver library for the Quorvel demo panel.
 *
 * A driver is a shared library called Driver (libDriver.so on Linux, Driver.dll
 * on Windows) that exports these four functions, with the C calling convention,
 * and nothing else. On 64-bit Windows C and standard calls are one convention.
 * A 32-bit Driver.dll is loaded by the 32-bit build of the panel, which also
 * takes entries built as standard calls (exported under their plain names:
 * "open", not "open@4") or in the register convention of Borland's tools.
 * The panel loads it by name at start and calls it from its one thread; each
 * entry must return to the caller.
 *
 * A driver written in C++ reports a failure by throwing an exception derived
 * from std::exception out of the entry: the panel shows its what() text in a
 * message box and its window stays, ready for the next command; quorvel-io
 * prints it and stops with status 1. The text should name the device and the
 * cause. A driver in C has no such path: it cannot report a failure.
 *
 * open and close share their names with the C library's functions: a source
 * file that defines them must not include <fcntl.h>, <unistd.h> or any header
 * that pulls those in. On Windows, a DLL linked with its runtime inside
 * (-static) would have the runtime's own calls to close bound to the entry:
 * built by the kit's quorvel_add_driver with GCC or Clang, the entries'
 * symbols are named quorvel_entry_open and so on, which no runtime calls, and
 * the kit's module-definition file (driver.def) exports them under the
 * entries' names.
 */
#ifndef QUORVEL_DRIVER_H
#define QUORVEL_DRIVER_H

#include <stdint.h>

#if defined(_WIN32) && defined(QUORVEL_DRIVER_ENTRY_SYMBOLS)
#define DRIVER_EXPORT
#define QUORVEL_DRIVER_TEXT_(text) #text
#define QUORVEL_DRIVER_TEXT(text) QUORVEL_DRIVER_TEXT_(text)
#define DRIVER_ENTRY(name)                                                                         \
    __asm__(QUORVEL_DRIVER_TEXT(__USER_LABEL_PREFIX__) "quorvel_entry_" #name)
#elif defined(_WIN32)
#define DRIVER_EXPORT __declspec(dllexport)
#define DRIVER_ENTRY(name)
#else
#define DRIVER_EXPORT __attribute__((visibility("default")))
#define DRIVER_ENTRY(name)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Called once, when the panel starts, with 888 and then 10. */
DRIVER_EXPORT void setup(int32_t first, int32_t second) DRIVER_ENTRY(setup);

/* Switch output number `output` (counting from 1) open or closed. The panel
 * offers 1 to 21 but passes on any number unchanged. */
DRIVER_EXPORT void open(int32_t output) DRIVER_ENTRY(open);
DRIVER_EXPORT void close(int32_t output) DRIVER_ENTRY(close);

/* Read input number `input` (counting from 1; the panel offers 1 to 16).
 * 1 means open; every other value reads as closed. */
DRIVER_EXPORT uint8_t readin(int32_t input) DRIVER_ENTRY(readin);

#ifdef __cplusplus
}
#endif

#endif
