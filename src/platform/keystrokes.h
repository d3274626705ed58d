// The BIOS keystroke service (INT 16h), standard or enhanced functions.
#pragma once

#include <cstdint>

namespace platform::keystrokes {

// Low byte the character code (code page 437), high byte the PC scan code.
using KeyEntry = uint16_t;

bool keystrokeWaiting(bool enhanced);
KeyEntry takeKeystroke(bool enhanced);

}  // namespace platform::keystrokes
