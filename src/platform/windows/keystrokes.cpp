// The keystroke service on the console's input buffer. A poll reads only the
// event it consumes: events that put nothing into the PC's buffer (a key
// released, Shift, the mouse, focus and size changes) are read and dropped
// as the poll meets them, and the key found stays in the console until it
// is taken, so that every later event is left for the next program. Every
// key comes as the standard interface reports it (pc_keys.h), whichever
// interface is asked for.
#include "platform/keystrokes.h"

#include <windows.h>

#include <optional>

#include "platform/windows/console.h"
#include "platform/windows/host.h"
#include "platform/windows/pc_keys.h"

namespace platform::keystrokes {
namespace {

using windows_host::console;

// Ctrl+C as the PC reports it: character 03h, the scan code of C.
constexpr KeyEntry kControlC = 0x2E03;

std::optional<KeyEntry> entryOf(const INPUT_RECORD& event) {
    if (event.EventType != KEY_EVENT) {
        return std::nullopt;
    }
    return windows_host::pc_keys::entryFor(event.Event.KeyEvent);
}

// The oldest event, unread, when it is a key; the events before it that are
// none are read and dropped.
std::optional<KeyEntry> peekKey(HANDLE input) {
    for (;;) {
        INPUT_RECORD event{};
        DWORD count = 0;
        if (!PeekConsoleInputW(input, &event, 1, &count) || count == 0) {
            return std::nullopt;
        }
        if (const auto key = entryOf(event)) {
            return key;
        }
        ReadConsoleInputW(input, &event, 1, &count);
    }
}

}  // namespace

bool keystrokeWaiting(bool) {
    // A poll comes when the tick before it is heard, not a device buffer
    // early.
    windows_host::catchUpWithSound();
    if (console().controlCWaiting()) {
        return true;
    }
    const HANDLE input = console().input();
    return input != nullptr && peekKey(input).has_value();
}

KeyEntry takeKeystroke(bool) {
    if (console().takeControlC()) {
        return kControlC;
    }
    const HANDLE input = console().input();
    if (input == nullptr) {
        return 0;
    }
    const std::optional<KeyEntry> key = peekKey(input);
    if (key) {
        INPUT_RECORD event{};
        DWORD count = 0;
        ReadConsoleInputW(input, &event, 1, &count);
    }
    return key.value_or(0);
}

}  // namespace platform::keystrokes
