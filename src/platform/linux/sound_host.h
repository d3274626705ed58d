// What the hosted sound engine takes from Linux: a wake that a signal
// handler may call (an eventfd), a wait on it with an absolute deadline (a
// timerfd), and threads that leave the signals to the main flow.
#pragma once

#include "platform/hosted_sound/sound_control.h"

namespace platform::linux_host {

hosted_sound::HostHooks soundHost();

}  // namespace platform::linux_host
