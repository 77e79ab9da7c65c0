// The one routine through which a 32-bit program calls a driver's entries,
// whichever of the C, standard, register or fast calling conventions they
// follow, under a handler of the program's for what escapes them. See
// entry_call.h.

#include "device/entry_call.h"

#if !defined(__i386__)
#error "entry_call_x86.cpp is for 32-bit x86 alone"
#endif

// A C function itself: the arguments at 8, 12 and 16 from EBP once it is
// set up. EBX, ESI, EDI and EBP, which every convention has the callee keep,
// are kept here all the same, and the stack pointer in a slot of the calling
// thread, where no entry that breaks its convention can reach it. Before the
// call, a handler of the program's (quorvel_entry_exception) is linked first
// into the thread's chain of handlers at FS:0, behind those the entry links
// itself; it resumes a caught exception at quorvel_call_resume. The call
// frame information lets a C++ exception that a driver throws unwind through
// the routine, which its caller then unlinks (entry_call.h).
asm(R"(
    .text
    .globl quorvel_call_any_convention
    .globl quorvel_call_resume
    .p2align 4
quorvel_call_any_convention:
    .cfi_startproc
    pushl %ebp
    .cfi_def_cfa_offset 8
    .cfi_offset %ebp, -8
    movl %esp, %ebp
    .cfi_def_cfa_register %ebp
    pushl %ebx
    .cfi_offset %ebx, -12
    pushl %esi
    .cfi_offset %esi, -16
    pushl %edi
    .cfi_offset %edi, -20
    pushl $quorvel_entry_exception
    pushl %fs:0
    movl %esp, %fs:0
    movl quorvel_stack_slot, %ecx
    movl %esp, %fs:0xe10(,%ecx,4)
    # Room for an entry that pops more than two arguments, and the stack
    # aligned to 16 bytes at the call, as GCC's code expects.
    andl $-16, %esp
    subl $8, %esp
    movl 16(%ebp), %edx
    movl 12(%ebp), %eax
    pushl %edx
    pushl %eax
    # The first argument in ECX too, as the fast call has it; the register
    # convention's third, which no entry has.
    movl %eax, %ecx
    call *8(%ebp)
quorvel_call_resume:
    movl quorvel_stack_slot, %ecx
    movl %fs:0xe10(,%ecx,4), %esp
    popl %fs:0
    addl $4, %esp
    popl %edi
    .cfi_restore %edi
    popl %esi
    .cfi_restore %esi
    popl %ebx
    .cfi_restore %ebx
    popl %ebp
    .cfi_restore %ebp
    .cfi_def_cfa %esp, 4
    ret
    .cfi_endproc
)");
