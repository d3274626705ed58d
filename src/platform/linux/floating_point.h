// The floating-point environment of the thread that runs the services:
// rounding to nearest, invalid operation, zero divide and overflow trapping
// (SIGFPE), underflow and inexact results not.
#pragma once

namespace platform::linux_host::floating_point {

// Saves the environment found, then sets the run's.
void install();
// The run's settings again, with no exception pending.
void reset();
// The environment found, if it was changed.
void remove();

}  // namespace platform::linux_host::floating_point
