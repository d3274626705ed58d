// What the DOS host needs of the PC beneath the seam: software interrupts,
// I/O ports, the interrupt flag and memory outside the program's segment.
// The program is a .COM image: CS = DS = ES = SS = the program segment, and
// every near pointer is an offset in it.
#pragma once

#include <cstdint>

namespace pc {

// Registers passed to and returned by a software interrupt. `flags` comes
// back with the carry (bit 0) and zero (bit 6) flags the call left.
struct Registers {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es;
    uint16_t flags;
};
inline constexpr uint16_t carryFlag = 0x0001;
inline constexpr uint16_t zeroFlag = 0x0040;
inline constexpr uint16_t interruptFlag = 0x0200;

struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};

// INT number with the registers in `r`, returned in `r`.
void callInterrupt(uint8_t number, Registers& r);
// The interrupt handler at `handler` entered as INT would enter it (flags
// pushed, interrupts off), with the registers in `r`, returned in `r`: for
// passing an interrupt on to the handler a vector held before.
void callHandler(FarPointer handler, Registers& r);
uint16_t programSegment();

// The offset of an object of the program in its segment: a near pointer, as
// DOS and the BIOS take it in a register.
inline uint16_t nearOffset(const void* object) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}
// Code of the program as a vector holds it.
inline FarPointer programAddress(void (*code)()) {
    return {nearOffset(reinterpret_cast<const void*>(code)), programSegment()};
}

inline uint8_t lowByte(uint16_t value) { return static_cast<uint8_t>(value); }
inline uint8_t highByte(uint16_t value) { return static_cast<uint8_t>(value >> 8); }
inline uint16_t bytePair(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((unsigned{high} << 8) | low);
}
// Registers for a call with AX as given, DS and ES the program's segment (so
// that the call's pointers lie in the program), the rest 0.
inline Registers registersWith(uint16_t ax) {
    Registers r{};
    r.ax = ax;
    r.ds = programSegment();
    r.es = r.ds;
    return r;
}
// Read and write an entry of the vector table at 0000:0000 directly; the
// caller disables interrupts around a write.
FarPointer readVector(uint8_t number);
void writeVector(uint8_t number, FarPointer vector);

uint8_t peekByte(uint16_t segment, uint16_t offset);
uint16_t peekWord(uint16_t segment, uint16_t offset);
void pokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void pokeWord(uint16_t segment, uint16_t offset, uint16_t value);

uint8_t inByte(uint16_t port);
void outByte(uint16_t port, uint8_t value);

// The flags register before, with interrupts disabled; and giving the
// interrupt flag back the value it had.
uint16_t disableInterrupts();
void restoreInterruptFlag(uint16_t flags);
void enableInterrupts();

}  // namespace pc
