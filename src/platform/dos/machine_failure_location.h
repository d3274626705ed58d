// The location a fatal report names is found in the program's own code and
// stack (machine_failure_location.cpp); after a trap, from where it
// interrupted the program, which the traps keep here.
#pragma once

#include "platform/dos/interrupt_entry.h"
#include "platform/dos/pc.h"

namespace dos_host {

// Keeps where the trap whose registers `frame` holds interrupted the program.
void keepTrapOrigin(const pc::InterruptFrame& frame);

// Whether the trap whose registers `frame` holds interrupted the notice
// program's own code.
bool interruptedNoticeCode(const pc::InterruptFrame& frame);

}  // namespace dos_host
