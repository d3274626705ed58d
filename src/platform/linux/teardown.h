// The one teardown of the Linux host: what the run changed, put back, in the
// termination's order (the sound first, then the terminal's screen and
// modes). Every ending of the process comes through one of its two entries.
#pragma once

namespace platform::linux_host::teardown {

// Async-signal-safe, for a signal that ends the process: nothing more is
// heard, the keys read ahead go back to the terminal, and the terminal's
// screen and modes are put back. The signal dispositions stay, so that the
// signal can then end the process by its default action.
void fromSignal();

// Every other ending, just before the process exits: the sound heard to the
// ending tick and ended, the keys read ahead handed back, the terminal put
// back for good, then every signal disposition and the floating-point
// environment as found. No stop, continue or ending signal interrupts it.
void full();

}  // namespace platform::linux_host::teardown
