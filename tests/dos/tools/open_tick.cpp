#include "open_tick.h"

#include "platform/dos/pc.h"

namespace tool::open_tick {
namespace {

constexpr uint16_t interruptCommand = 0x20;
constexpr uint8_t endOfInterrupt = 0x20;
constexpr uint8_t readRequestRegister = 0x0A;  // OCW3
constexpr uint8_t timerRequest = 0x01;         // IRQ 0
constexpr uint8_t timerVector = 0x08;
// Looks at the request register before the wait gives up: under DOSBox at
// the suite's speed some ten player ticks, a third of a clock tick.
constexpr uint16_t lookLimit = 0x4000;

bool on;
Findings found;
pc::FarPointer biosTimerHandler;

bool timerRequested() {
    pc::outByte(interruptCommand, readRequestRegister);
    return (pc::inByte(interruptCommand) & timerRequest) != 0;
}

bool timerHooked() {
    const pc::FarPointer handler = pc::readVector(timerVector);
    return handler.offset != biosTimerHandler.offset || handler.segment != biosTimerHandler.segment;
}

}  // namespace

void configure() {
    on = true;
    biosTimerHandler = pc::readVector(timerVector);
}

bool configured() { return on; }

void onClockTick() {
    if (!on || !timerHooked()) {
        return;
    }
    pc::outByte(interruptCommand, endOfInterrupt);
    pc::enableInterrupts();
    uint16_t looks = 0;
    while (looks < lookLimit && !timerRequested()) {
        ++looks;
    }
    pc::disableInterrupts();
    if (looks < lookLimit) {
        found.held = static_cast<uint16_t>(found.held + 1);
    } else {
        found.missed = static_cast<uint16_t>(found.missed + 1);
    }
}

Findings findings() { return found; }

}  // namespace tool::open_tick
