// The timer seam on the PC: the interrupt flag as the guard, the 8259's IRQ 0
// mask, INT 08h hooked through DOS and given back from the copy in INT F0h,
// channel 0 of the 8253/8254 for the tick rate, channel 2 and port 61h for
// the speaker.
#include "platform/timer.h"

#include "platform/dos/interrupt_entry.h"
#include "platform/dos/interrupt_service.h"
#include "platform/dos/pc.h"

namespace {

namespace port {
constexpr uint16_t interruptCommand = 0x20;
constexpr uint16_t interruptMask = 0x21;
constexpr uint16_t timerChannel0 = 0x40;
constexpr uint16_t timerChannel2 = 0x42;
constexpr uint16_t timerControl = 0x43;
constexpr uint16_t speakerControl = 0x61;
}  // namespace port

constexpr uint8_t timerInterruptBit = 0x01;  // IRQ 0 in the 8259's mask
constexpr uint8_t endOfInterruptCommand = 0x20;
// OCW3: what port 20h reads back, the in-service or the request register.
constexpr uint8_t readInServiceCommand = 0x0B;
constexpr uint8_t readRequestCommand = 0x0A;
constexpr uint8_t interruptLevels = 8;
// Channel 2, low byte then high byte, mode 3 (square wave), binary.
constexpr uint8_t speakerTimerMode = 0xB6;
// Bit 0 gates channel 2, bit 1 lets its output reach the speaker.
constexpr uint8_t speakerBits = 0x03;

// Low word of the count of clock ticks in the BIOS data area.
constexpr uint16_t biosDataSegment = 0x40;
constexpr uint16_t clockTickCount = 0x6C;

constexpr uint8_t timerVector = 0x08;
constexpr uint8_t startUpTimerVector = 0xF0;  // INT 08h as start-up found it

namespace dos_call {
constexpr uint8_t interrupt = 0x21;
constexpr uint16_t setVector = 0x2500;
}  // namespace dos_call

void (*hookedHandler)();
// Runs of our IRQ 0 entry: the wait for a tick tells a timer interrupt from
// any other that ends a HLT.
volatile uint16_t timerInterrupts;
// A passed-on tick is running, with IRQ 0 masked.
volatile bool tickPassedOn;
// A trap was taken in the handler behind INT F0h: it is not called again.
volatile bool chainAbandoned;

void runTimerInterrupt() {
    timerInterrupts = static_cast<uint16_t>(timerInterrupts + 1);
    // The handler runs with interrupts enabled, as the BIOS's own timer
    // handler does; the 8259 still holds IRQ 0 and every lower-priority
    // interrupt back until the handler acknowledges the tick.
    pc::enableInterrupts();
    hookedHandler();
}

uint16_t biosClockTicks() { return pc::peekWord(biosDataSegment, clockTickCount); }

uint8_t lowByte(uint16_t value) { return static_cast<uint8_t>(value & 0xFF); }
uint8_t highByte(uint16_t value) { return static_cast<uint8_t>(value >> 8); }

}  // namespace

PC_INTERRUPT_ENTRY(timerInterruptEntry, runTimerInterrupt);
// The entry's count of its runs in progress (interrupt_entry.h).
extern "C" volatile uint8_t timerInterruptEntryDepth;

namespace platform::timer {

InterruptState disableInterrupts() { return pc::disableInterrupts(); }

void restoreInterrupts(InterruptState state) { pc::restoreInterruptFlag(state); }

void maskTimerInterrupt() {
    pc::outByte(port::interruptMask, static_cast<uint8_t>(pc::inByte(port::interruptMask) | timerInterruptBit));
}

void unmaskTimerInterrupt() {
    pc::outByte(port::interruptMask, static_cast<uint8_t>(pc::inByte(port::interruptMask) & ~timerInterruptBit));
}

// Called with interrupts disabled and IRQ 0 masked, so that no tick comes
// while DOS writes the vector, even if DOS enables interrupts inside the call.
void hookTimer(void (*handler)()) {
    hookedHandler = handler;
    pc::Registers r{};
    r.ax = dos_call::setVector | timerVector;
    r.ds = pc::programSegment();
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&timerInterruptEntry));
    pc::callInterrupt(dos_call::interrupt, r);
}

// Written straight into the vector table, not through DOS: this also runs in
// the timer interrupt, when the queue runs dry. The caller has interrupts
// disabled, so no tick sees half a vector.
void unhookTimer() { pc::writeVector(timerVector, pc::readVector(startUpTimerVector)); }

// Only ever called from the timer interrupt. A fixed INT instruction rather
// than pc::callInterrupt, so it does not depend on that being safe to enter
// while the main flow is inside it. The platform's handler acknowledges the
// tick and may then enable interrupts and go on working on a stack of its
// own, as a resident program on INT 1Ch can: IRQ 0 stays masked until it
// returns, since a player tick entered meanwhile would run on that stack
// with the program's data segment. A tick that falls due is held by the
// interrupt controller and taken as soon as IRQ 0 is unmasked.
void passTickOn() {
    if (chainAbandoned) {
        endOfInterrupt();
        return;
    }
    uint16_t flags = pc::disableInterrupts();
    maskTimerInterrupt();
    tickPassedOn = true;
    pc::restoreInterruptFlag(flags);
    asm volatile("int $0xF0" ::: "memory", "cc");
    flags = pc::disableInterrupts();
    tickPassedOn = false;
    unmaskTimerInterrupt();
    pc::restoreInterruptFlag(flags);
}

void endOfInterrupt() { pc::outByte(port::interruptCommand, endOfInterruptCommand); }

// The reload alone, with no control word: channel 0 keeps the mode and access
// the BIOS gave it, and takes the new count when its current period ends, so
// the time of day loses no part of a period at either change of rate.
void setTimerReload(uint16_t reload) {
    pc::outByte(port::timerChannel0, lowByte(reload));
    pc::outByte(port::timerChannel0, highByte(reload));
}

void prepareSpeakerTimer() { pc::outByte(port::timerControl, speakerTimerMode); }

void setPitch(uint16_t divisor) {
    pc::outByte(port::timerChannel2, lowByte(divisor));
    pc::outByte(port::timerChannel2, highByte(divisor));
}

void setSpeaker(bool on) {
    const uint8_t bits = pc::inByte(port::speakerControl);
    pc::outByte(port::speakerControl,
                static_cast<uint8_t>(on ? bits | speakerBits : bits & ~speakerBits));
}

// A timer interrupt has run once our entry has, or, while the timer is not
// hooked, once the BIOS has counted a clock tick. STI takes effect after the
// next instruction, so no interrupt can slip in between it and HLT and leave
// the processor halted until the one after.
void waitForTick() {
    const uint16_t seenEntries = timerInterrupts;
    const uint16_t seenClockTicks = biosClockTicks();
    while (timerInterrupts == seenEntries && biosClockTicks() == seenClockTicks) {
        asm volatile("sti\n\thlt\n\tcli" ::: "memory");
    }
}

}  // namespace platform::timer

namespace dos_host {

// Called with interrupts disabled. Each end-of-interrupt clears the highest
// level in service, so there are at most as many as levels.
void abandonInterruptService() {
    for (uint8_t level = 0; level < interruptLevels; ++level) {
        pc::outByte(port::interruptCommand, readInServiceCommand);
        if (pc::inByte(port::interruptCommand) == 0) break;
        pc::outByte(port::interruptCommand, endOfInterruptCommand);
    }
    pc::outByte(port::interruptCommand, readRequestCommand);
    // The timer interrupt the trap was taken in never returns: its entry
    // takes its own stack again for the ticks that follow, which may come
    // while DOS writes the report on a stack of its own.
    timerInterruptEntryDepth = 0;
    if (tickPassedOn) {
        tickPassedOn = false;
        chainAbandoned = true;
        platform::timer::unmaskTimerInterrupt();
    }
}

}  // namespace dos_host
