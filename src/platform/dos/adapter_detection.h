// Which display adapter and display the PC has, asked of the video BIOS.
#pragma once

#include "platform/display.h"

namespace dos_host {

platform::display::Adapter probeAdapter();

}  // namespace dos_host
