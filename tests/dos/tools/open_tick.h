// A clock tick that lets the timer interrupt in while it works, as a
// resident program on INT 1Ch may: it acknowledges the interrupt itself,
// enables interrupts and works on a stack of its own (the launcher's
// interrupt entry gives it one) before the BIOS handler goes on.
//
// While another program holds INT 08h, each clock tick sends the
// end-of-interrupt, enables interrupts and waits for the next timer
// interrupt to be requested (bit 0 of the 8259's request register). A timer
// handler that keeps IRQ 0 masked while the tick it passed on runs leaves
// that request pending, and the wait sees it; one that lets it in runs its
// tick at once, on this stack, and the wait runs to its limit.
#pragma once

#include <cstdint>

namespace tool::open_tick {

// Off until configured; call before the clock handler is installed.
void configure();
bool configured();

// Called last in the clock handler, with interrupts disabled.
void onClockTick();

struct Findings {
    uint16_t held;    // ticks that saw the next timer interrupt held pending
    uint16_t missed;  // ticks whose wait ran to its limit
};
Findings findings();

}  // namespace tool::open_tick
