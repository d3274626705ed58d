// A divide error in a clock tick, as a faulty resident program on INT 1Ch
// would raise it: once the clock tick counted reaches the one configured,
// and another program holds INT 08h, that tick divides by zero just after
// the key feeder's handler has run. The division is made outside the
// launcher's interrupt entry, so that the trap, which does not come back,
// leaves that entry free for the ticks after it.
#pragma once

#include <cstdint>

#include "platform/dos/pc.h"

namespace tool::clock_trap {

// Off until configured; call before the clock handler is installed.
void configure(uint16_t tick);
bool configured();

// The address to put into INT 1Ch: it calls `handler` as INT would, then
// divides when armed.
pc::FarPointer entryCalling(pc::FarPointer handler);

// Called from the clock handler with the clock ticks counted.
void onClockTick(uint16_t tick);

// The division was made.
bool raised();

}  // namespace tool::clock_trap
