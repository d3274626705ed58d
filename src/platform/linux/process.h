// The one way the process exits, but for a signal's default action: the full
// teardown (teardown.h), then _exit with `code`.
#pragma once

#include <cstdint>

namespace platform::linux_host {

[[noreturn]] void endProcess(uint8_t code);

}  // namespace platform::linux_host
