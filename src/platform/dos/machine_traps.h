// What the traps of machine_traps.cpp and machine_coprocessor.cpp share.
#pragma once

#include "platform/dos/interrupt_entry.h"
#include "platform/machine.h"

namespace dos_host {

// Runs `handler` for `event`, a trap taken with the registers in `frame`,
// which never goes back to where it was taken: where it interrupted the
// program is kept for the report's location, the interrupt service that it
// may have been taken in is abandoned (interrupt_service.h) and interrupts
// are enabled, since the handler writes a report and ends the process
// through DOS and the BIOS.
void runTrap(platform::machine::TrapHandler handler, const platform::machine::TrapEvent& event,
             const pc::InterruptFrame& frame);

}  // namespace dos_host
