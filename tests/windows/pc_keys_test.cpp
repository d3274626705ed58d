// Key events as the console delivers them, on Windows and under Wine, to the
// entries a PC's keyboard buffer would hold.
#include "platform/windows/pc_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::windows_host::pc_keys::entryFor;
using platform::windows_host::pc_keys::KeyEntry;

// One key event and the buffer entry it must give. An empty expected value means that the event
// puts nothing in the buffer, which is not the same as an entry whose character is 0, such as
// 0300h for Ctrl+2.
struct KeyCase {
    const char* name;
    WORD virtualKey;
    WORD scan;
    char16_t character;
    DWORD state;
    bool down;
    std::optional<KeyEntry> expected;
};

constexpr DWORD kShift = SHIFT_PRESSED;
constexpr DWORD kCtrl = LEFT_CTRL_PRESSED;
constexpr DWORD kAlt = LEFT_ALT_PRESSED;
// AltGr is reported as right Alt together with left Ctrl. A key typed with it must give its
// character, not the entry of an Alt or Ctrl combination: Q with AltGr is 1040h, its own scan code
// with '@'.
constexpr DWORD kAltGraph = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
// Tells the grey keys from those of the keypad that share their scan codes. With Alt held, scan
// code 50h is a digit of an Alt+keypad code and gives no entry, but with this flag it is the grey
// Down, A000h.
constexpr DWORD kGrey = ENHANCED_KEY;

KEY_EVENT_RECORD eventOf(const KeyCase& key) {
    KEY_EVENT_RECORD event{};
    event.bKeyDown = key.down ? TRUE : FALSE;
    event.wRepeatCount = 1;
    event.wVirtualKeyCode = key.virtualKey;
    event.wVirtualScanCode = key.scan;
    event.uChar.UnicodeChar = static_cast<WCHAR>(key.character);
    event.dwControlKeyState = key.state;
    return event;
}

// An entry has the scan code in its high byte and the character in its low one: 'a' on key 1Eh is
// 1E61h. Some combinations have a code of their own instead of the key's scan code: F1 is 3B00h,
// but Shift+F1 is 5400h. A character that code page 437 lacks becomes '?', 3Fh. The first half of
// a surrogate pair gives nothing and the second gives that '?', so a pair counts as one key.
const KeyCase kKeys[] = {
    {"a letter", 'A', 0x1E, u'a', 0, true, 0x1E61},
    {"a capital", 'A', 0x1E, u'A', kShift, true, 0x1E41},
    {"space", VK_SPACE, 0x39, u' ', 0, true, 0x3920},
    {"Enter", VK_RETURN, 0x1C, u'\r', 0, true, 0x1C0D},
    {"keypad Enter, as the main Enter", VK_RETURN, 0x1C, u'\r', kGrey, true, 0x1C0D},
    {"Escape as Wine gives it, character 0", VK_ESCAPE, 0x01, 0, 0, true, 0x011B},
    {"Escape as Windows gives it", VK_ESCAPE, 0x01, 0x1B, 0, true, 0x011B},
    {"Backspace", VK_BACK, 0x0E, 0x08, 0, true, 0x0E08},
    {"Tab", VK_TAB, 0x0F, u'\t', 0, true, 0x0F09},
    {"Shift+Tab", VK_TAB, 0x0F, u'\t', kShift, true, 0x0F00},
    {"Ctrl+C, a key", 'C', 0x2E, 0x03, kCtrl, true, 0x2E03},
    {"Ctrl+2, the NUL character", '2', 0x03, 0, kCtrl, true, 0x0300},
    {"F1", VK_F1, 0x3B, 0, 0, true, 0x3B00},
    {"Shift+F1", VK_F1, 0x3B, 0, kShift, true, 0x5400},
    {"Ctrl+F10", VK_F10, 0x44, 0, kCtrl, true, 0x6700},
    {"F11", VK_F11, 0x57, 0, 0, true, 0x8500},
    {"Alt+F12", VK_F12, 0x58, 0, kAlt, true, 0x8C00},
    {"Up as Wine gives it, without the grey flag", VK_UP, 0x48, 0, 0, true, 0x4800},
    {"the grey Up", VK_UP, 0x48, 0, kGrey, true, 0x4800},
    {"Ctrl+Left", VK_LEFT, 0x4B, 0, kCtrl | kGrey, true, 0x7300},
    {"Ctrl+PgUp", VK_PRIOR, 0x49, 0, kCtrl | kGrey, true, 0x8400},
    {"Shift with keypad 7, Home", VK_HOME, 0x47, 0, kShift, true, 0x4700},
    {"Ctrl+PrtSc", VK_SNAPSHOT, 0x37, 0, kCtrl, true, 0x7200},
    {"Alt+X", 'X', 0x2D, u'x', kAlt, true, 0x2D00},
    {"Alt+1, top row", '1', 0x02, u'1', kAlt, true, 0x7800},
    {"Alt+equals, top row", VK_OEM_PLUS, 0x0D, u'=', kAlt, true, 0x8300},
    {"AltGr types its character", 'Q', 0x10, u'@', kAltGraph, true, 0x1040},
    {"α, E0h, a character", 0, 0x00, u'\u03B1', 0, true, 0x00E0},
    {"a character code page 437 lacks", 'E', 0x12, u'\u20AC', kAltGraph, true, 0x123F},
    {"keypad 5 with NumLock", VK_NUMPAD5, 0x4C, u'5', 0, true, 0x4C35},
    {"the Alt+keypad code's character at Alt's release", VK_MENU, 0x38, u'\u2261', 0, false, 0x00F0},
    {"the character FDh by Alt+keypad, for the poll to drop", VK_MENU, 0x38, u'\u00B2', 0, false, 0x00FD},
    {"a digit of an Alt+keypad code", VK_NUMPAD2, 0x50, 0, kAlt, true, std::nullopt},
    {"a digit of an Alt+keypad code, NumLock off", VK_DOWN, 0x50, 0, kAlt, true, std::nullopt},
    {"Alt with the grey Down", VK_DOWN, 0x50, 0, kAlt | kGrey, true, 0xA000},
    {"a key released", 'A', 0x1E, u'a', 0, false, std::nullopt},
    {"Alt released alone", VK_MENU, 0x38, 0, 0, false, std::nullopt},
    {"Shift", VK_SHIFT, 0x2A, 0, kShift, true, std::nullopt},
    {"Ctrl", VK_CONTROL, 0x1D, 0, kCtrl, true, std::nullopt},
    {"Caps Lock", VK_CAPITAL, 0x3A, 0, 0, true, std::nullopt},
    {"Home as Wine gives it from ESC[1~, no codes", 0, 0, 0, 0, true, std::nullopt},
    {"the first half of a surrogate pair", 0, 0, 0xD83D, 0, true, std::nullopt},
    {"the second half counts as one key", 0, 0, 0xDE00, 0, true, 0x003F},
};

TEST(PcKeys, KeyEventsBecomeTheEntriesOfAPcKeyboard) {
    for (const KeyCase& key : kKeys) {
        const std::optional<KeyEntry> entry = entryFor(eventOf(key));
        // Must be an ASSERT: the comparison below reads key.expected, which has to hold a value
        // whenever the entry does.
        ASSERT_EQ(entry.has_value(), key.expected.has_value()) << key.name;
        if (entry) {
            EXPECT_EQ(*entry, *key.expected) << key.name << std::hex << ": got " << *entry;
        }
    }
}

}  // namespace
