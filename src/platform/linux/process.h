// The one way the process ends: the sound stops first, then everything still
// changed is put back (the terminal's screen and modes, the signal
// dispositions, the floating-point environment) and the process exits.
#pragma once

#include <cstdint>

namespace platform::linux_host {

[[noreturn]] void endProcess(uint8_t code);

}  // namespace platform::linux_host
