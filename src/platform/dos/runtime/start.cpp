// The first instructions of a .COM program, at offset 100h. DOS enters with
// CS = DS = ES = SS = the program segment and SP near the top of the memory
// it gave (FFFEh when that is a full segment).
//
// The compiler's code is 386 code, so the processor is checked first, with
// 8086 instructions only: an 8086 or 8088 keeps bits 12 to 15 of the flags
// set, a 286 in real mode keeps bits 12 to 14 clear. On either the program
// ends at once through INT 20h.
//
// The stack's top is moved below the last paragraphs of the segment, which
// the program hands back to DOS (com.ld, __block_end), and never lies above
// the end of the memory DOS gave (the segment in the program segment
// prefix's word at 0002h), whatever SP says. With too little memory even
// for the state records and the stack start-up needs, nothing else can run:
// the program ends at once through INT 20h under DOS 1, and otherwise says
// so and ends with exit code 1. With room for those, ESP's high half is
// cleared (the compiler addresses the stack through ESP), EBP is cleared to
// end the chain of frames that a fatal report walks, the state records are
// cleared, the constructors run and dosMain is called; if it returns, the
// program ends with exit code 0. Room for the interrupt entries' stacks and
// the run's stack is not needed yet: the program's memory check, on
// dosStackTop, reports a shortfall of that.
#include "platform/dos/runtime/image.h"

uint16_t dosStackTop;

asm(R"(
    .pushsection .text.entry, "ax"
    .globl _start
_start:
    cld
    pushfw
    popw %cx
    movw %cx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je 5f
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0x7000, %ax
    jz 5f
    movw %sp, %ax
    cmpw $__block_end, %ax
    jbe 1f
    movw $__block_end, %ax
1:
    movw 0x0002, %bx
    movw %cs, %dx
    subw %dx, %bx
    cmpw $0x1000, %bx
    jae 6f
    shlw $4, %bx
    cmpw %bx, %ax
    jbe 6f
    movw %bx, %ax
6:
    movw %ax, %cx
    subw $__state_end, %cx
    jb 4f
    cmpw $__start_up_stack_bytes, %cx
    jb 4f
    movzwl %ax, %esp
    xorl %ebp, %ebp
    movw $__bss_start, %di
    movw $__state_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    movw %sp, dosStackTop
    movw $__init_array_start, %si
2:
    cmpw $__init_array_end, %si
    jae 3f
    calll *(%si)
    addw $4, %si
    jmp 2b
3:
    calll dosMain
    movw $0x4C00, %ax
    int $0x21
4:
    movb $0x30, %ah
    int $0x21
    cmpb $2, %al
    jb 5f
    movw $startUpOutOfMemory, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
5:
    int $0x20
    .popsection

    .pushsection .rodata
startUpOutOfMemory:
    .ascii "\r\nOut of memory$"
    .popsection
)");
