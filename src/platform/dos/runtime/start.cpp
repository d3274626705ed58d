// The first instructions of a .COM program, at offset 100h. DOS enters with
// CS = DS = ES = SS = the program segment and SP near the top of the memory
// it gave (FFFEh when that is a full segment).
//
// The compiler's code is 386 code, so everything up to __start_up_on_386
// is 8086 code: no operand- or address-size prefix, no FS or GS, no
// two-byte opcode (a conditional jump stays within 127 bytes, since its
// 16-bit form is 386 code), nothing an 80186 added. It checks the
// processor: an 8086 or 8088 keeps bits 12 to 15 of the flags set, a 286 in
// real mode keeps bits 12 to 14 clear. On either, the program says so and
// ends with exit code 1, and under DOS 1, which has no exit code, it ends
// at once through INT 20h; start-up's failure below ends the same way.
//
// The stack's top is moved below the last paragraphs of the segment, which
// the program hands back to DOS (com.ld, __block_end), and never lies above
// the end of the memory DOS gave (the segment in the program segment
// prefix's word at 0002h), whatever SP says. Start-up's own records must fit
// below it: the state records, the interrupt entries' stacks (start-up
// installs traps that run on them) and the stack start-up needs. Without
// them nothing else can run: the program says so and ends as above.
// With them, ESP's high half is cleared (the compiler addresses the stack
// through ESP), EBP is cleared to end the chain of frames that a fatal
// report walks, the state records are cleared, the constructors run and
// dosMain is called; if it returns, the program ends with exit code 0. Room
// for the run's own stack is not needed yet: start-up's memory check, on
// dosStackTop, reports a shortfall of that in its turn.
#include "platform/dos/runtime/image.h"

uint16_t dosStackTop;

asm(R"(
    .pushsection .text.entry, "ax"
    .globl _start, __start_up_on_386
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
    je 1f
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0x7000, %ax
    jnz __start_up_on_386
1:
    movw $startUpNeeds386, %dx
startUpFailure:
    movb $0x30, %ah
    int $0x21
    cmpb $2, %al
    jb 2f
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
2:
    int $0x20

__start_up_on_386:
    movw %sp, %ax
    cmpw $__block_end, %ax
    jbe 3f
    movw $__block_end, %ax
3:
    movw 0x0002, %bx
    movw %cs, %dx
    subw %dx, %bx
    cmpw $0x1000, %bx
    jae 4f
    shlw $4, %bx
    cmpw %bx, %ax
    jbe 4f
    movw %bx, %ax
4:
    movw %ax, %cx
    subw $__bss_end, %cx
    jb 7f
    cmpw $__start_up_stack_bytes, %cx
    jb 7f
    movzwl %ax, %esp
    xorl %ebp, %ebp
    movw $__bss_start, %di
    movw $__state_end, %cx
    subw %di, %cx
    xorw %ax, %ax
    rep stosb
    movw %sp, dosStackTop
    movw $__init_array_start, %si
5:
    cmpw $__init_array_end, %si
    jae 6f
    calll *(%si)
    addw $4, %si
    jmp 5b
6:
    calll dosMain
    movw $0x4C00, %ax
    int $0x21
7:
    movw $startUpOutOfMemory, %dx
    jmp startUpFailure
    .popsection

    .pushsection .rodata
startUpNeeds386:
    .ascii "\r\nRequires a 386 or later$"
startUpOutOfMemory:
    .ascii "\r\nOut of memory$"
    .popsection
)");
