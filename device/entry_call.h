#pragma once

// How the device commands call a driver's entries. On Linux an entry is
// called as the plain function it is. On Windows every entry is called
// through a routine of the program's, under a handler of its own for what a
// driver lets escape: an exception raised in the entry that none of the
// driver's own handlers took (a Pascal driver's, any code raised with
// RaiseException) comes back as a std::runtime_error in its words; a fault
// (an access violation...) is the driver's crash (driver_guard.h); a C++
// exception passes on, to be reported as the driver's own failure.
//
// On 32-bit Windows a board's DLL may have been built with any of four
// calling conventions: the C one (the caller pops the arguments), the
// standard call (the callee pops them), the register one of Borland's and
// Free Pascal's tools and GCC's regparm(3) (the first three arguments in EAX,
// EDX and ECX), or the fast call (ECX and EDX); calling one as another
// corrupts the stack or passes wrong numbers. The routine suits all four.
// Pascal's own, which pushes the arguments left to right, cannot be told
// from the standard call and is not supported.

#include "device/driver_library.h"

#include <cstdint>

namespace entry_call {

#if defined(_WIN32)
using TAnyEntry = void();

// Calls `entry` with `first` and `second` (on 32-bit x86: on the stack, in
// EAX and EDX, and the first in ECX too) under the program's handler, and
// restores the stack pointer and the callee-saved registers afterwards,
// whatever the entry did to them. Returns EAX as the entry left it: a
// one-byte result is its low byte, AL. Throws std::runtime_error for an
// exception that escaped the entry.
std::uint32_t Call(TAnyEntry *entry, std::int32_t first, std::int32_t second);

inline void Setup(TSetupEntry *entry, std::int32_t first, std::int32_t second)
{
    Call(reinterpret_cast<TAnyEntry *>(entry), first, second);
}
inline void Switch(TOpenEntry *entry, TOutputNumber output)
{
    Call(reinterpret_cast<TAnyEntry *>(entry), output, 0);
}
inline TInputState Readin(TReadinEntry *entry, TInputNumber input)
{
    return static_cast<TInputState>(Call(reinterpret_cast<TAnyEntry *>(entry), input, 0));
}
#else
inline void Setup(TSetupEntry *entry, std::int32_t first, std::int32_t second)
{
    entry(first, second);
}
inline void Switch(TOpenEntry *entry, TOutputNumber output)
{
    entry(output);
}
inline TInputState Readin(TReadinEntry *entry, TInputNumber input)
{
    return entry(input);
}
#endif

} // namespace entry_call
