// The terminal as the PC's console. Set up once at start-up: the run's modes,
// the size (read again after each resize), the cursor position (and with it
// the keys typed ahead), and how the screen is drawn. Without a controlling terminal there is no console:
// screen operations change nothing and no key is ever waiting.
#pragma once

#include <sys/ioctl.h>

#include <cstdint>
#include <optional>

#include "platform/linux/keyboard_input.h"
#include "platform/linux/screen_writer.h"
#include "platform/linux/terminal_input.h"

namespace platform::linux_host {

struct ConsoleLayout {
    ScreenLayout layout;
    ScreenGeometry geometry;
    uint8_t cursorRow;
    uint8_t cursorColumn;
};

// Addressed when the size and the cursor position are known; otherwise
// plain lines on a screen of the size known (80 × 25 where none is), with the
// cursor taken to be on the last row.
ConsoleLayout layoutFor(const winsize& size, std::optional<CursorPosition> position);

class Console {
public:
    void setUp();
    // The terminal takes lines and echoes again; the screen stays as drawn.
    void endRawInput();

    // The screen for the next output, and its layout; both take a new size
    // of the terminal first.
    ScreenWriter* screen();
    const ConsoleLayout& layout();
    TerminalInput* input() { return input_ ? &*input_ : nullptr; }
    // Standard output is the terminal. Otherwise another program (cat, tee)
    // may be writing what plix prints to the terminal's screen, so the screen
    // is left alone: nothing places its cursor or hides it; only the scroll
    // for a cursor found on the last row is written.
    bool outputOnTerminal() const { return outputOnTerminal_; }
    // On a terminal that takes sequences and is standard output:
    // Terminal::hideCursor.
    void hideCursor(bool hidden);

private:
    class TerminalSink : public ByteSink {
    public:
        void write(std::string_view bytes) override;
    };

    // After a resize: the size read again. The cursor's place is no longer
    // known (the screen writer goes on in plain lines).
    void followResize();

    TerminalSink sink_;
    bool sequences_ = false;
    bool outputOnTerminal_ = false;
    ConsoleLayout layout_ = layoutFor({}, std::nullopt);
    std::optional<TerminalInput> input_;
    std::optional<ScreenWriter> screen_;
};

Console& console();

}  // namespace platform::linux_host
