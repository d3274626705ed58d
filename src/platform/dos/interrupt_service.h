// For a trap handler that will not return to where the trap was taken.
#pragma once

namespace dos_host {

// Acknowledges every hardware interrupt the master interrupt controller
// still has in service, as when the trap was taken in a chained clock
// handler, frees the timer interrupt's entry for the ticks to come, and
// unmasks IRQ 0 when a passed-on tick had masked it, never to pass a tick
// on to that handler again: the keyboard and the chime then go on while the
// report is written and its prompt waits, until the ending stops them.
void abandonInterruptService();

}  // namespace dos_host
