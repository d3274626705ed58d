// Keystrokes from the terminal: its bytes are read as they are there, never
// waiting for a key, and decoded into the keyboard buffer. Only the bytes of
// one key are read at a time, so that the keys behind it stay in the
// terminal's input for the next program. A lone Escape (or any unfinished
// sequence) is decided once nothing more has come for kEscapeWait after its
// last byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/keystrokes.h"
#include "platform/linux/keyboard_input.h"
#include "platform/linux/terminal.h"

namespace platform::linux_host {

class TerminalInput {
public:
    static constexpr std::chrono::milliseconds kEscapeWait{30};

    explicit TerminalInput(bool utf8Input) : keys_(utf8Input), utf8Input_(utf8Input) {}

    // Asks the terminal where its cursor is and waits up to `timeout` for the
    // reply, which may come in pieces. The bytes typed before it are held
    // (Terminal::typedAhead) for the polls. Where the kernel would not take
    // them back at the end, the terminal is not asked while keys are waiting.
    std::optional<CursorPosition> requestCursorPosition(Terminal& terminal,
                                                        std::chrono::milliseconds timeout);

    bool keyWaiting(Terminal& terminal);
    keystrokes::KeyEntry take() { return keys_.take(); }

    // Throws away what was typed so far, then waits for one whole key and
    // returns its character code.
    uint8_t flushAndReadKey(Terminal& terminal);

private:
    using Clock = std::chrono::steady_clock;

    // Only a terminal in the run's raw mode, with the process in the
    // foreground, is read: a background read would stop the process.
    static bool mayRead(Terminal& terminal);
    // The next byte typed: one held from start-up, else one the terminal has
    // received by `deadline`; none after it, or at a hang-up.
    std::optional<uint8_t> nextByte(Terminal& terminal, Clock::time_point deadline);
    // Waits for the rest of an unfinished sequence until kEscapeWait after its
    // last byte, then decides it.
    void decidePending(Terminal& terminal);

    KeyboardInput keys_;
    bool utf8Input_;
    Clock::time_point lastByte_{};
};

}  // namespace platform::linux_host
