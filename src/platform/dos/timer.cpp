// The timer seam on the PC: the interrupt flag as the guard, the 8259's IRQ 0
// mask, INT 08h hooked through DOS and given back from the copy in INT F0h,
// channel 0 of the 8253/8254 for the tick rate, channel 2 and port 61h for
// the speaker.
#include "platform/timer.h"

#include "platform/dos/bios_data.h"
#include "platform/dos/interrupt_controller.h"
#include "platform/dos/interrupt_entry.h"
#include "platform/dos/interrupt_service.h"
#include "platform/dos/pc.h"
#include "platform/dos/vectors.h"

namespace {

namespace interrupt_controller = dos_host::interrupt_controller;
namespace vector = dos_host::vector;
using pc::highByte;
using pc::lowByte;

namespace port {
constexpr uint16_t timerChannel0 = 0x40;
constexpr uint16_t timerChannel2 = 0x42;
constexpr uint16_t timerControl = 0x43;
constexpr uint16_t speakerControl = 0x61;
}  // namespace port

// Channel 2, low byte then high byte, mode 3 (square wave), binary.
constexpr uint8_t speakerTimerMode = 0xB6;
// Bit 0 gates channel 2, bit 1 lets its output reach the speaker.
constexpr uint8_t speakerBits = 0x03;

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

uint16_t biosClockTicks() { return pc::peekWord(dos_host::biosDataSegment, dos_host::bios_data::clockTicks); }

}  // namespace

PC_INTERRUPT_ENTRY(timerInterruptEntry, runTimerInterrupt);
// The entry's count of its runs in progress (interrupt_entry.h).
extern "C" volatile uint8_t timerInterruptEntryDepth;

namespace platform::timer {

InterruptState disableInterrupts() { return pc::disableInterrupts(); }

void restoreInterrupts(InterruptState state) { pc::restoreInterruptFlag(state); }

void maskTimerInterrupt() { interrupt_controller::mask(interrupt_controller::timerBit); }

void unmaskTimerInterrupt() { interrupt_controller::unmask(interrupt_controller::timerBit); }

// Called with interrupts disabled and IRQ 0 masked, so that no tick comes
// while DOS writes the vector, even if DOS enables interrupts inside the call.
void hookTimer(void (*handler)()) {
    hookedHandler = handler;
    dos_host::setVector(vector::timer, pc::programAddress(timerInterruptEntry));
}

// Written straight into the vector table, not through DOS: this also runs in
// the timer interrupt, when the queue runs dry. The caller has interrupts
// disabled, so no tick sees half a vector.
void unhookTimer() { pc::writeVector(vector::timer, pc::readVector(vector::spareTimer)); }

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

void endOfInterrupt() {
    pc::outByte(interrupt_controller::port::masterCommand, interrupt_controller::endOfInterrupt);
}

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
    constexpr uint16_t command = interrupt_controller::port::masterCommand;
    for (uint8_t level = 0; level < interrupt_controller::levels; ++level) {
        pc::outByte(command, interrupt_controller::readInService);
        if (pc::inByte(command) == 0) break;
        pc::outByte(command, interrupt_controller::endOfInterrupt);
    }
    pc::outByte(command, interrupt_controller::readRequest);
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
