#include "platform/linux/console.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/linux/signals.h"
#include "platform/linux/terminal.h"
#include "platform/linux/terminal_style.h"

namespace platform::linux_host {
namespace {

// Long enough for a terminal at the far end of a slow link (round trips up to
// a second); the box cannot be placed before the reply. A terminal that never
// replies gets its box as plain lines after this wait.
constexpr std::chrono::milliseconds kCursorReportWait{1000};
constexpr unsigned kDefaultColumns = 80;
constexpr unsigned kDefaultRows = 25;
// Screen rows and columns are counted in a byte.
constexpr unsigned kMaxCount = 255;

bool sizeKnown(const winsize& size) {
    return size.ws_row >= 2 && size.ws_col > 0;
}

}  // namespace

ConsoleLayout layoutFor(const winsize& size, std::optional<CursorPosition> position) {
    const unsigned terminalRows = size.ws_row > 0 ? size.ws_row : kDefaultRows;
    const unsigned terminalColumns = size.ws_col > 0 ? size.ws_col : kDefaultColumns;
    const auto rows = static_cast<uint8_t>(std::min(terminalRows, kMaxCount));
    const auto columns = static_cast<uint8_t>(std::min(terminalColumns, kMaxCount));
    if (!position || !sizeKnown(size)) {
        return {ScreenLayout::Plain, {columns, rows, 0}, static_cast<uint8_t>(rows - 1), 0};
    }
    const unsigned row = std::min<unsigned>(position->row, terminalRows) - 1;
    const unsigned column = std::min<unsigned>(position->column, columns) - 1;
    // On a terminal taller than a screen can be, the screen is its lowest
    // rows, or starts at the cursor when that is above them.
    const unsigned firstRow = std::min(row, terminalRows - rows);
    return {ScreenLayout::Addressed,
            {columns, rows, static_cast<uint16_t>(firstRow)},
            static_cast<uint8_t>(row - firstRow),
            static_cast<uint8_t>(column)};
}

Console& console() {
    static Console instance;
    return instance;
}

void Console::TerminalSink::write(std::string_view bytes) {
    terminal().write(bytes.data(), bytes.size());
}

ScreenWriter* Console::screen() {
    followResize();
    return screen_ ? &*screen_ : nullptr;
}

const ConsoleLayout& Console::layout() {
    followResize();
    return layout_;
}

void Console::hideCursor(bool hidden) {
    if (screen_ && sequences_ && outputOnTerminal_) {
        terminal().hideCursor(hidden);
    }
}

void Console::followResize() {
    if (!screen_ || !terminal().changes().resized.exchange(false)) {
        return;
    }
    winsize size{};
    if (ioctl(terminal().fd(), TIOCGWINSZ, &size) != 0) {
        return;
    }
    const ConsoleLayout resized = layoutFor(size, std::nullopt);
    layout_.geometry.columns = resized.geometry.columns;
    layout_.geometry.rows = resized.geometry.rows;
    screen_->resize(layout_.geometry);
}

void Console::setUp() {
    Terminal& tty = terminal();
    if (!tty.open("/dev/tty")) {
        return;
    }
    // Before anything changes, so that every signal finds it put back.
    signals::installTerminalHandlers();
    const TerminalStyle style = styleFromEnvironment();
    sequences_ = style.screen.sequences;
    outputOnTerminal_ = isControllingTerminal(STDOUT_FILENO);
    input_.emplace(style.utf8Input);
    tty.setRawInput(true);

    winsize size{};
    if (ioctl(tty.fd(), TIOCGWINSZ, &size) != 0) {
        size = {};
    }
    std::optional<CursorPosition> position;
    if (style.screen.sequences && sizeKnown(size)) {
        position = input_->requestCursorPosition(tty, kCursorReportWait);
    }
    layout_ = layoutFor(size, position);
    screen_.emplace(sink_, style.screen, layout_.layout, layout_.geometry, layout_.cursorRow, tty.changes());
}

void Console::endRawInput() {
    terminal().setRawInput(false);
}

}  // namespace platform::linux_host
