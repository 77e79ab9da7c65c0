// The routine through which a 64-bit Windows program calls a driver's
// entries, under a handler of the program's for what escapes them. See
// entry_call.h.

#include "device/entry_call.h"

#if !defined(_WIN64)
#error "entry_call_x64.cpp is for 64-bit Windows alone"
#endif

// Its unwind information names quorvel_entry_exception as its handler,
// which Windows calls for an exception that no handler of the entry's took;
// a caught one resumes at quorvel_guarded_resume, with the frame as it was
// at the call. The entries' one convention: the arguments in ECX and EDX,
// readin's result in AL, 32 bytes of home space above the return address,
// and the stack aligned to 16 bytes at the call.
asm(R"(
    .text
    .globl quorvel_guarded_call
    .globl quorvel_guarded_resume
    .def quorvel_guarded_call; .scl 2; .type 32; .endef
    .p2align 4
    .seh_proc quorvel_guarded_call
quorvel_guarded_call:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler quorvel_entry_exception, @except
    movq %rcx, %rax
    movl %edx, %ecx
    movl %r8d, %edx
    call *%rax
    nop
quorvel_guarded_resume:
    addq $40, %rsp
    ret
    .seh_endproc
)");
