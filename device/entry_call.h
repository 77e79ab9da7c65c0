#pragma once

// How the device commands call a driver's entries. On 64-bit systems there is
// one C calling convention, and an entry is called as the plain function it
// is. On 32-bit x86 a board's DLL may have been built with any of three: the
// C one (the caller pops the arguments), the standard call (the callee pops
// them) or the register one of Borland's tools and GCC's regparm(3) (the
// first three arguments in EAX, EDX and ECX); calling one as another corrupts
// the stack or passes wrong numbers. There, every entry is called through one
// routine that suits all three.

#include "device/driver_library.h"

#include <cstdint>

namespace entry_call {

#if defined(__i386__)
using TAnyEntry = void();

// Calls `entry` with `first` and `second` on the stack (the C and standard
// calls' place) and in EAX and EDX (the register convention's), ECX zero,
// and restores the stack pointer afterwards, whatever the entry popped.
// Returns EAX as the entry left it: a one-byte result is its low byte, AL.
extern "C" std::uint32_t QuorvelCallAnyConvention(TAnyEntry *entry, std::int32_t first,
    std::int32_t second) __asm__("quorvel_call_any_convention");

inline void Setup(TSetupEntry *entry, std::int32_t first, std::int32_t second)
{
    QuorvelCallAnyConvention(reinterpret_cast<TAnyEntry *>(entry), first, second);
}
inline void Switch(TOpenEntry *entry, TOutputNumber output)
{
    QuorvelCallAnyConvention(reinterpret_cast<TAnyEntry *>(entry), output, 0);
}
inline TInputState Readin(TReadinEntry *entry, TInputNumber input)
{
    return static_cast<TInputState>(
        QuorvelCallAnyConvention(reinterpret_cast<TAnyEntry *>(entry), input, 0));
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
