// The keystrokes of a PC keyboard (US layout) that terminal input stands for:
// character code and scan code as the standard keystroke service reports them,
// with F11 and F12 and the further Ctrl and Alt combinations of an enhanced
// keyboard; the grey keys come as their keypad and main-block twins, so no
// entry carries the enhanced prefixes E0h or F0h.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keystrokes.h"

namespace platform::linux_host::pc_keys {

using keystrokes::KeyEntry;

inline constexpr KeyEntry kEscape = 0x011B;

// The keys that terminals send as escape sequences.
enum class NamedKey : uint8_t {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Right, Left, Home, End, PageUp, PageDown, Insert, Delete,
    ShiftTab,
};

struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// An ASCII or control byte typed on its own. Backspace (7Fh) is the PC's
// Backspace, 08h; NUL is Ctrl+2.
KeyEntry forByte(uint8_t byte);

// Alt held with the key that types `byte`: character 00h and the Alt scan
// code. Nothing for bytes no key of the layout types.
std::optional<KeyEntry> withAlt(uint8_t byte);

// Character 00h and the scan code of the key; Alt wins over Ctrl, Ctrl over
// Shift, as on the PC.
KeyEntry forNamedKey(NamedKey key, Modifiers modifiers);

// A key of the numeric keypad in application mode, by the final byte of its
// sequence ('j' to 'y', 'M', 'X').
std::optional<KeyEntry> forKeypad(uint8_t final);

}  // namespace platform::linux_host::pc_keys
