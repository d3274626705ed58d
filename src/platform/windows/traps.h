// The run-time traps: the processor's arithmetic exceptions and the I/O
// errors of standard input and output, turned into the trap events of the
// services.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform::windows_host::traps {

// Arithmetic exceptions handled: divide errors go to `handler` until the
// run-time traps are in place. They are reported only for the calling
// thread, the one that runs the services; any other thread's end the
// process as Windows ends it.
void installEarlyHandler(machine::TrapHandler handler);
void removeEarlyHandler();
void setRuntimeHandler(machine::TrapHandler handler);
void setFloatingPointHandler(machine::TrapHandler handler);

// Hands a DOS critical-error code for a character device to the run-time
// trap; returns when that answers Ignore, or when there is no trap yet.
void raiseCriticalError(uint8_t deviceError);

}  // namespace platform::windows_host::traps
