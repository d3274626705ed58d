// The hosted sound engine's device on ALSA (alsa_stream.h): the default
// device reaches PulseAudio and PipeWire through their ALSA plugins.
#pragma once

#include "platform/hosted_sound/device.h"

namespace platform::linux_host {

hosted_sound::Device alsaDevice();

}  // namespace platform::linux_host
