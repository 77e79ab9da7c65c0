/* A 32-bit driver whose entries each change a register that every calling
 * convention has the callee keep: setup EBX, open ESI, close EDI, readin
 * EBP (and gives 1). A driver that breaks its convention so is broken; the
 * program survives it all the same. */

__asm__(".text\n"
        ".globl _setup, _open, _close, _readin\n"
        "_setup:\n"
        "movl $0x5a5a5a5a, %ebx\n"
        "ret\n"
        "_open:\n"
        "movl $0x5a5a5a5a, %esi\n"
        "ret\n"
        "_close:\n"
        "movl $0x5a5a5a5a, %edi\n"
        "ret\n"
        "_readin:\n"
        "movl $0x5a5a5a5a, %ebp\n"
        "movl $1, %eax\n"
        "ret\n"
        ".section .drectve\n"
        ".ascii \" -export:setup -export:open -export:close -export:readin\"\n");
