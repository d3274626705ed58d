#include "platform/windows/pc_keys.h"

#include <array>

#include "platform/windows/cp437.h"

namespace platform::windows_host::pc_keys {
namespace {

constexpr uint8_t kUnknownCharacter = '?';

struct Modifiers {
    bool shift;
    bool ctrl;
    bool alt;
    bool enhanced;  // a grey key, not its keypad twin
};

Modifiers modifiersOf(const KEY_EVENT_RECORD& event) {
    const DWORD state = event.dwControlKeyState;
    return {(state & SHIFT_PRESSED) != 0, (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0,
            (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0, (state & ENHANCED_KEY) != 0};
}

constexpr KeyEntry entry(uint8_t scan, uint8_t character) {
    return static_cast<KeyEntry>(scan << 8 | character);
}

struct PcCodes {
    uint8_t plain;
    uint8_t shift;
    uint8_t ctrl;
    uint8_t alt;
};

// The keys that type no character, by their virtual-key codes: character
// 00h with one of these scan codes. Alt wins over Ctrl, Ctrl over Shift, as
// on the PC.
std::optional<PcCodes> namedKey(WORD virtualKey) {
    if (virtualKey >= VK_F1 && virtualKey <= VK_F10) {
        const auto n = static_cast<uint8_t>(virtualKey - VK_F1);
        return PcCodes{static_cast<uint8_t>(0x3B + n), static_cast<uint8_t>(0x54 + n),
                       static_cast<uint8_t>(0x5E + n), static_cast<uint8_t>(0x68 + n)};
    }
    switch (virtualKey) {
    case VK_F11: return PcCodes{0x85, 0x87, 0x89, 0x8B};
    case VK_F12: return PcCodes{0x86, 0x88, 0x8A, 0x8C};
    case VK_UP: return PcCodes{0x48, 0x48, 0x8D, 0x98};
    case VK_DOWN: return PcCodes{0x50, 0x50, 0x91, 0xA0};
    case VK_RIGHT: return PcCodes{0x4D, 0x4D, 0x74, 0x9D};
    case VK_LEFT: return PcCodes{0x4B, 0x4B, 0x73, 0x9B};
    case VK_HOME: return PcCodes{0x47, 0x47, 0x77, 0x97};
    case VK_END: return PcCodes{0x4F, 0x4F, 0x75, 0x9F};
    case VK_PRIOR: return PcCodes{0x49, 0x49, 0x84, 0x99};
    case VK_NEXT: return PcCodes{0x51, 0x51, 0x76, 0xA1};
    case VK_INSERT: return PcCodes{0x52, 0x52, 0x92, 0xA2};
    case VK_DELETE: return PcCodes{0x53, 0x53, 0x93, 0xA3};
    default: return std::nullopt;
    }
}

bool isCursorBlockKey(WORD virtualKey) {
    return (virtualKey >= VK_PRIOR && virtualKey <= VK_DOWN) || virtualKey == VK_INSERT ||
           virtualKey == VK_DELETE;
}

// The keys whose character the console may leave out (Wine gives Escape
// as character 0), and their combinations.
std::optional<KeyEntry> controlKey(WORD virtualKey, const Modifiers& held) {
    switch (virtualKey) {
    case VK_ESCAPE: return held.alt ? entry(0x01, 0x00) : entry(0x01, 0x1B);
    case VK_BACK: return held.alt ? entry(0x0E, 0x00) : entry(0x0E, held.ctrl ? 0x7F : 0x08);
    case VK_RETURN: return held.alt ? entry(0x1C, 0x00) : entry(0x1C, held.ctrl ? 0x0A : 0x0D);
    case VK_TAB:
        if (held.alt) return entry(0xA5, 0x00);
        if (held.ctrl) return entry(0x94, 0x00);
        return held.shift ? entry(0x0F, 0x00) : entry(0x0F, 0x09);
    case VK_SNAPSHOT:
        if (held.ctrl) return entry(0x72, 0x00);
        return std::nullopt;
    default: return std::nullopt;
    }
}

bool putsNothingInTheBuffer(WORD virtualKey) {
    switch (virtualKey) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
    case VK_LWIN: case VK_RWIN: case VK_APPS: case VK_PAUSE:
        return true;
    default: return false;
    }
}

uint8_t characterByte(char16_t character) {
    return cp437::byteFor(character).value_or(kUnknownCharacter);
}

// Alt with a key that types a character: character 00h and the key's scan
// code; the top row, 1 to 0, minus and equals, has codes of its own.
KeyEntry withAlt(uint8_t scan) {
    constexpr uint8_t kTopRowFirst = 0x02;
    constexpr uint8_t kTopRowLast = 0x0D;
    constexpr uint8_t kAltTopRowOffset = 0x76;
    if (scan >= kTopRowFirst && scan <= kTopRowLast) {
        scan = static_cast<uint8_t>(scan + kAltTopRowOffset);
    }
    return entry(scan, 0x00);
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::optional<KeyEntry> entryFor(const KEY_EVENT_RECORD& event) {
    const char16_t character = static_cast<char16_t>(event.uChar.UnicodeChar);
    const WORD virtualKey = event.wVirtualKeyCode;
    if (!event.bKeyDown) {
        if (virtualKey == VK_MENU && character != 0) return entry(0x00, characterByte(character));
        return std::nullopt;
    }
    if (putsNothingInTheBuffer(virtualKey)) return std::nullopt;
    const Modifiers held = modifiersOf(event);
    const auto scan = static_cast<uint8_t>(event.wVirtualScanCode);
    if (const auto codes = namedKey(virtualKey)) {
        // Alt with the keypad's cursor keys is the start of an Alt+keypad code.
        if (held.alt && isCursorBlockKey(virtualKey) && !held.enhanced) return std::nullopt;
        if (held.alt) return entry(codes->alt, 0x00);
        if (held.ctrl) return entry(codes->ctrl, 0x00);
        return entry(held.shift ? codes->shift : codes->plain, 0x00);
    }
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9 && held.alt) return std::nullopt;
    if (const auto key = controlKey(virtualKey, held)) return key;
    // One key types a character outside the Basic Multilingual Plane as two
    // surrogates: it counts once, at the second.
    if (isHighSurrogate(character)) return std::nullopt;
    if (isLowSurrogate(character)) return entry(0x00, kUnknownCharacter);
    // AltGr (right Alt with Ctrl) types characters on many layouts.
    const bool altGraph = held.alt && held.ctrl && character >= 0x20;
    if (held.alt && !altGraph) return scan != 0 ? std::optional(withAlt(scan)) : std::nullopt;
    if (character != 0) return entry(scan, characterByte(character));
    // Ctrl+2 types NUL.
    if (held.ctrl && scan == 0x03) return entry(0x03, 0x00);
    return std::nullopt;
}

}  // namespace platform::windows_host::pc_keys
