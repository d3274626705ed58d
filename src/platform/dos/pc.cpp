// The PC beneath the DOS host. The code is 386 code running in real mode
// (gcc -m16): 32-bit registers are there to use, every address is a 16-bit
// offset, and the high half of ESP must stay zero because the compiler
// addresses the stack through ESP.
#include "platform/dos/pc.h"

// With the address of the Registers block in ESI: EBP, DS, ES and the
// address saved on the stack, the block loaded into the registers.
#define LOAD_REGISTERS                 \
    "pushl %%ebp\n\t"                  \
    "pushw %%ds\n\t"                   \
    "pushw %%es\n\t"                   \
    "pushl %%esi\n\t"                  \
    "movw 0(%%esi), %%ax\n\t"          \
    "movw 2(%%esi), %%bx\n\t"          \
    "movw 4(%%esi), %%cx\n\t"          \
    "movw 6(%%esi), %%dx\n\t"          \
    "movw 10(%%esi), %%di\n\t"         \
    "movw 12(%%esi), %%bp\n\t"         \
    "pushw 14(%%esi)\n\t"              \
    "movw 16(%%esi), %%es\n\t"         \
    "movw 8(%%esi), %%si\n\t"          \
    "popw %%ds\n\t"

// After the call: the registers and flags stored back into the block, and
// what LOAD_REGISTERS saved put back. A handler that left junk in ESP's high
// half is answered by clearing it.
#define STORE_REGISTERS                \
    "movzwl %%sp, %%esp\n\t"           \
    "pushl %%esi\n\t"                  \
    "pushw %%ds\n\t"                   \
    "pushfw\n\t"                       \
    "pushw %%ss\n\t"                   \
    "popw %%ds\n\t"                    \
    "movl 8(%%esp), %%esi\n\t"         \
    "movw %%ax, 0(%%esi)\n\t"          \
    "movw %%bx, 2(%%esi)\n\t"          \
    "movw %%cx, 4(%%esi)\n\t"          \
    "movw %%dx, 6(%%esi)\n\t"          \
    "movw %%di, 10(%%esi)\n\t"         \
    "movw %%bp, 12(%%esi)\n\t"         \
    "movw %%es, 16(%%esi)\n\t"         \
    "popw 18(%%esi)\n\t"               \
    "popw 14(%%esi)\n\t"               \
    "popl %%eax\n\t"                   \
    "movw %%ax, 8(%%esi)\n\t"          \
    "popl %%esi\n\t"                   \
    "popw %%es\n\t"                    \
    "popw %%ds\n\t"                    \
    "popl %%ebp\n\t"

namespace pc {
namespace {

// The INT instruction carries its number in the code, so each number used
// gets its own copy of the call.
template <uint8_t number>
void interruptCall(Registers& r) {
    asm volatile(
        LOAD_REGISTERS
        "int %[number]\n\t"
        STORE_REGISTERS
        "cld"
        :
        : "S"(&r), [number] "i"(number)
        : "eax", "ebx", "ecx", "edx", "edi", "memory", "cc");
}

}  // namespace

// INT as the processor performs it: the flags pushed, interrupts and
// single-stepping off, a far call; the handler's IRET takes the flags back.
// The address is kept on the stack, so that an interrupt handler may do the
// same meanwhile.
void callHandler(FarPointer handler, Registers& r) {
    const uint32_t target = handler.offset | uint32_t{handler.segment} << 16;
    asm volatile(
        "pushl %[target]\n\t"
        LOAD_REGISTERS
        "pushfw\n\t"
        "pushfw\n\t"
        "andw $0xFCFF, (%%esp)\n\t"
        "popfw\n\t"
        "lcallw *14(%%esp)\n\t"
        STORE_REGISTERS
        "addl $4, %%esp\n\t"
        "cld"
        :
        : "S"(&r), [target] "rm"(target)
        : "eax", "ebx", "ecx", "edx", "edi", "memory", "cc");
}

// The numbers the DOS host calls get a real INT; any other is entered
// through its vector, to the same effect.
void callInterrupt(uint8_t number, Registers& r) {
    switch (number) {
    case 0x10: interruptCall<0x10>(r); break;
    case 0x16: interruptCall<0x16>(r); break;
    case 0x20: interruptCall<0x20>(r); break;
    case 0x21: interruptCall<0x21>(r); break;
    default: callHandler(readVector(number), r); break;
    }
}

uint16_t programSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

FarPointer readVector(uint8_t number) {
    const auto at = static_cast<uint16_t>(number * 4U);
    return {peekWord(0, at), peekWord(0, static_cast<uint16_t>(at + 2))};
}

void writeVector(uint8_t number, FarPointer vector) {
    const auto at = static_cast<uint16_t>(number * 4U);
    pokeWord(0, at, vector.offset);
    pokeWord(0, static_cast<uint16_t>(at + 2), vector.segment);
}

// FS is the segment register for memory outside the program: the compiler
// never uses it, and the interrupt entries save it.
uint8_t peekByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(uint32_t{offset})
                 : "memory");
    return value;
}

uint16_t peekWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(uint32_t{offset})
                 : "memory");
    return value;
}

void pokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%k1)"
                 :
                 : "r"(segment), "r"(uint32_t{offset}), "q"(value)
                 : "memory");
}

void pokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %2, %%fs:(%k1)"
                 :
                 : "r"(segment), "r"(uint32_t{offset}), "r"(value)
                 : "memory");
}

uint8_t inByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void outByte(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

uint16_t disableInterrupts() {
    uint16_t flags;
    asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
    return flags;
}

void restoreInterruptFlag(uint16_t flags) {
    if ((flags & interruptFlag) != 0) {
        enableInterrupts();
    } else {
        asm volatile("cli" : : : "memory");
    }
}

void enableInterrupts() { asm volatile("sti" : : : "memory"); }

}  // namespace pc
