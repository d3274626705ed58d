// The process's signal dispositions. Each one changed is saved first and
// put back by restoreAll().
#pragma once

#include <signal.h>

namespace platform::linux_host::signals {

// A write to a closed pipe then fails with EPIPE instead of ending the process.
void ignoreBrokenPipe();

// SIGTERM, SIGHUP, SIGQUIT and SIGINT silence the sound, put the terminal
// back and end the process by the same signal. SIGTSTP puts the terminal back
// and stops; SIGCONT takes the run up again; SIGWINCH marks the terminal's
// size for reading again. Signals the process was started
// with ignored (as nohup does with SIGHUP) stay ignored.
void installTerminalHandlers();

using InfoHandler = void (*)(int, siginfo_t*, void*);
void installArithmeticHandler(InfoHandler handler);
// Puts back what SIGFPE did before installArithmeticHandler.
void restoreArithmeticHandler();

void restoreAll();

}  // namespace platform::linux_host::signals
