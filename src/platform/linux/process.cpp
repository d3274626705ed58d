#include "platform/linux/process.h"

#include <unistd.h>

#include "platform/linux/floating_point.h"
#include "platform/linux/host.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal.h"

namespace platform::linux_host {

void endProcess(uint8_t code) {
    stopSound();
    terminal().finish();
    signals::restoreAll();
    floating_point::remove();
    _exit(code);
}

}  // namespace platform::linux_host
