// The one routine through which a 32-bit program calls a driver's entries,
// whichever of the C, standard or register calling conventions they follow.
// See entry_call.h.

#include "device/entry_call.h"

#if !defined(__i386__)
#error "entry_call_x86.cpp is for 32-bit x86 alone"
#endif

// A C function itself: the arguments at 8, 12 and 16 from EBP once it is
// set up. ESI, which every one of the three conventions has the callee keep,
// holds the stack pointer across the call. The call frame information lets
// an exception that a driver throws unwind through this routine.
asm(R"(
    .text
    .globl quorvel_call_any_convention
    .p2align 4
quorvel_call_any_convention:
    .cfi_startproc
    pushl %ebp
    .cfi_def_cfa_offset 8
    .cfi_offset %ebp, -8
    movl %esp, %ebp
    .cfi_def_cfa_register %ebp
    pushl %esi
    .cfi_offset %esi, -12
    movl %esp, %esi
    # Room for an entry that pops more than two arguments, and the stack
    # aligned to 16 bytes at the call, as GCC's code expects.
    andl $-16, %esp
    subl $8, %esp
    movl 16(%ebp), %edx
    movl 12(%ebp), %eax
    pushl %edx
    pushl %eax
    xorl %ecx, %ecx
    call *8(%ebp)
    movl %esi, %esp
    popl %esi
    .cfi_restore %esi
    popl %ebp
    .cfi_restore %ebp
    .cfi_def_cfa %esp, 4
    ret
    .cfi_endproc
)");
