// A late return from the clock tick of a hooked timer, at every instruction
// of the stretch before the next timer interrupt in turn.
//
// While another program holds INT 08h and calls INT 1Ch from its timer
// interrupt, as a chained BIOS handler does, the first clock ticks wait for
// the next timer interrupt to be requested (bit 0 of the 8259's request
// register), counting rounds of a fixed wait. The later ticks then wait
// `lead` rounds fewer than the most counted, and `step` instructions more,
// `step` going from 0 to steps-1, one more on each tick; the ticks after
// the last step return at once.
// The end-of-interrupt the BIOS sends after INT 1Ch thus comes from about
// `lead` rounds before the next request down to after it, one instruction
// closer on each tick, and the request meets every instruction the program
// runs after the end-of-interrupt, whatever their number, up to the lead.
// The wait is counted in instructions, not read from the timer's count, so
// that it keeps to the request under an emulator whose interrupts drift
// against the count.
#pragma once

#include <cstdint>

namespace tool::tick_sweep {

// Off until configured; call before the clock handler is installed.
void configure(uint16_t lead, uint16_t steps);
bool configured();

// Called last in the clock handler, with interrupts disabled.
void onClockTick();

struct Findings {
    uint16_t roundsToRequest;  // the most rounds counted to the request
    uint16_t swept;            // ticks that returned at their step
    // Ticks that met the request already in the coarse wait (they came
    // late) and returned at once; their step is taken by the next tick.
    uint16_t early;
    // The last step after which the request was not there yet when the
    // tick returned, 0xFFFF while none: the steps after it returned after
    // the request. A tick that came late sees the request at a lower step,
    // never a later one.
    uint16_t lastStepBeforeRequest;
};
Findings findings();

}  // namespace tool::tick_sweep
