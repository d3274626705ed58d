// The hosted sound engine's device on WASAPI (wasapi_stream.h): the default
// audio endpoint in shared mode. Its errors are HRESULTs; with no endpoint
// (E_NOTFOUND) or one that went away (AUDCLNT_E_DEVICE_INVALIDATED) the
// engine keeps the ticks with the console's bell and opens it again later.
#pragma once

#include "platform/hosted_sound/device.h"

namespace platform::windows_host {

hosted_sound::Device wasapiDevice();

}  // namespace platform::windows_host
