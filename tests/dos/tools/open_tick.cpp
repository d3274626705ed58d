#include "open_tick.h"

#include "platform/dos/pc.h"
#include "timer_watch.h"

namespace tool::open_tick {
namespace {

constexpr uint16_t interruptCommand = 0x20;
constexpr uint8_t endOfInterrupt = 0x20;
// Looks at the request register before the wait gives up: under DOSBox at
// the suite's speed some ten player ticks, a third of a clock tick.
constexpr uint16_t lookLimit = 0x4000;

bool on;
Findings found;

}  // namespace

void configure() {
    on = true;
}

bool configured() { return on; }

void onClockTick() {
    if (!on || !timer_watch::childHoldsTimer()) {
        return;
    }
    pc::outByte(interruptCommand, endOfInterrupt);
    pc::enableInterrupts();
    uint16_t looks = 0;
    while (looks < lookLimit && !timer_watch::timerRequested()) {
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
