// What the hosted sound engine takes from Windows: a wake that any thread
// may give (an event), a wait on it with an absolute deadline (a
// high-resolution waitable timer, so that a tick is not rounded to the
// system's 15.6 ms timer), and the sound half of host.h over the engine.
#pragma once

#include "platform/hosted_sound/sound_control.h"
#include "platform/windows/host.h"

namespace platform::windows_host {

hosted_sound::HostHooks soundHost();
SoundHooks soundSide();

}  // namespace platform::windows_host
