// The floating-point control of the thread that runs the services: round to
// nearest, and invalid operation, zero divide and overflow raised as
// exceptions (traps.h). What was found is put back at the end.
#pragma once

namespace platform::windows_host::floating_point {

void install();
void reset();
void remove();
// Every exception masked and no flag left set: the code that reports a
// trap must not raise another.
void quiet();

}  // namespace platform::windows_host::floating_point
