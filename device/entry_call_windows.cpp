#include "device/entry_call.h"

#include "device/driver_guard.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#if defined(__i386__)
extern "C" std::uint32_t QuorvelCallAnyConvention(entry_call::TAnyEntry *entry, std::int32_t first,
    std::int32_t second) __asm__("quorvel_call_any_convention");
// The thread slot in which the routine keeps the stack pointer across the
// call: one of the 64 that the thread's own block holds, at FS:0xE10.
extern "C" DWORD QuorvelStackSlot __asm__("quorvel_stack_slot");
DWORD QuorvelStackSlot = TLS_OUT_OF_INDEXES;
#else
extern "C" std::uint64_t QuorvelGuardedCall(entry_call::TAnyEntry *entry, std::int32_t first,
    std::int32_t second) __asm__("quorvel_guarded_call");
#endif

namespace entry_call {

std::uint32_t Call(TAnyEntry *entry, std::int32_t first, std::int32_t second)
{
    driver_guard::callingThread.store(GetCurrentThreadId(), std::memory_order_relaxed);
#if defined(__i386__)
    static const bool slotTaken = [] {
        QuorvelStackSlot = TlsAlloc();
        return QuorvelStackSlot < 64;
    }();
    if (!slotTaken)
        throw std::runtime_error("the program cannot call the driver: no thread slot is free");
    // A C++ exception that the driver throws unwinds the routine by its call
    // frame information alone, which knows nothing of the thread's chain of
    // handlers: the routine's link is taken out here.
    std::uintptr_t chain = 0;
    asm volatile("movl %%fs:0, %0" : "=r"(chain));
    std::uint32_t result = 0;
    try {
        result = QuorvelCallAnyConvention(entry, first, second);
    } catch (...) {
        asm volatile("movl %0, %%fs:0" : : "r"(chain) : "memory");
        throw;
    }
#else
    const auto result = static_cast<std::uint32_t>(QuorvelGuardedCall(entry, first, second));
#endif
    std::string words;
    if (driver_guard::TakeEscapedException(words))
        throw std::runtime_error(words);
    return result;
}

} // namespace entry_call
