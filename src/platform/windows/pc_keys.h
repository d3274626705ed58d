// The console's key events as the keystrokes of a PC keyboard (US layout):
// character code (code page 437) and scan code as the standard keystroke
// service reports them, with F11 and F12 and the further Ctrl and Alt
// combinations of an enhanced keyboard. The grey keys come as their keypad
// and main-block twins, so no entry carries the enhanced prefixes E0h or
// F0h, and the characters E0h and F0h (α and ≡) are typed like any other.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/keystrokes.h"

namespace platform::windows_host::pc_keys {

using keystrokes::KeyEntry;

// The entry a key event puts into the PC's keyboard buffer; nothing for an
// event that puts none there: a key released, Shift, Ctrl, Alt, the lock
// keys, the digits of an Alt+keypad code while Alt is held. The code's
// character comes with Alt's release, with scan code 0 as on the PC. A
// character that code page 437 lacks is typed as '?'.
std::optional<KeyEntry> entryFor(const KEY_EVENT_RECORD& event);

}  // namespace platform::windows_host::pc_keys
