#include "platform/linux/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::linux_host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kCursorPositionRequest[] = "\x1b[6n";

// Waits until `deadline` (none: for ever) for input, a hang-up or an error,
// all of which the next read reports.
bool waitForInput(int fd, std::optional<Clock::time_point> deadline) {
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd ready{fd, POLLIN, 0};
        const int result = poll(&ready, 1, timeoutMs);
        if (result > 0) {
            return true;
        }
        if (result == 0 || errno != EINTR) {
            return false;
        }
    }
}

// One read of up to `count` bytes; 0 at a hang-up or an error.
size_t readSome(int fd, uint8_t* bytes, size_t count) {
    for (;;) {
        const ssize_t result = read(fd, bytes, count);
        if (result >= 0) {
            return static_cast<size_t>(result);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

}  // namespace

bool TerminalInput::mayRead(Terminal& terminal) {
    if (!terminal.rawInput()) {
        return false;
    }
    terminal.resumeIfBroughtForward();
    return terminal.inForeground();
}

std::optional<CursorPosition> TerminalInput::requestCursorPosition(Terminal& terminal,
                                                                   std::chrono::milliseconds timeout) {
    if (!mayRead(terminal)) {
        return std::nullopt;
    }
    keys_.decoder().expectCursorReport();
    terminal.write(kCursorPositionRequest, sizeof kCursorPositionRequest - 1);
    const Clock::time_point deadline = Clock::now() + timeout;
    while (waitForInput(terminal.fd(), deadline)) {
        uint8_t bytes[64];
        const size_t count = readSome(terminal.fd(), bytes, sizeof bytes);
        if (count == 0) {
            return std::nullopt;
        }
        lastByte_ = Clock::now();
        for (size_t i = 0; i < count; ++i) {
            if (const auto position = keys_.feed(bytes[i])) {
                // Whatever came after the reply was typed after it.
                feed(bytes + i + 1, count - i - 1);
                return position;
            }
        }
    }
    return std::nullopt;
}

bool TerminalInput::keyWaiting(Terminal& terminal) {
    if (!mayRead(terminal)) {
        return false;
    }
    readAvailable(terminal);
    if (keys_.empty() && keys_.decoder().pending()) {
        decidePending(terminal);
    }
    return !keys_.empty();
}

uint8_t TerminalInput::flushAndReadKey(Terminal& terminal) {
    if (!mayRead(terminal)) {
        return 0;
    }
    tcflush(terminal.fd(), TCIFLUSH);
    keys_.clear();
    while (keys_.empty()) {
        std::optional<Clock::time_point> deadline;
        if (keys_.decoder().pending()) {
            deadline = lastByte_ + kEscapeWait;
        }
        if (!waitForInput(terminal.fd(), deadline)) {
            if (!deadline) {
                return 0;
            }
            keys_.timeOut();
            continue;
        }
        // One byte at a time, so that what is typed after the key stays
        // unread.
        uint8_t byte = 0;
        if (readSome(terminal.fd(), &byte, 1) == 0) {
            return 0;
        }
        lastByte_ = Clock::now();
        keys_.feed(byte);
    }
    return static_cast<uint8_t>(keys_.take() & 0xFF);
}

bool TerminalInput::readAvailable(const Terminal& terminal) {
    while (keys_.room() > 0 && waitForInput(terminal.fd(), Clock::now())) {
        uint8_t bytes[KeyboardInput::kCapacity];
        const size_t count = readSome(terminal.fd(), bytes, keys_.room());
        if (count == 0) {
            return false;
        }
        lastByte_ = Clock::now();
        feed(bytes, count);
    }
    return true;
}

void TerminalInput::feed(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        keys_.feed(bytes[i]);
    }
}

void TerminalInput::decidePending(const Terminal& terminal) {
    const Clock::time_point deadline = lastByte_ + kEscapeWait;
    while (keys_.empty() && keys_.decoder().pending()) {
        const bool more = Clock::now() < deadline && waitForInput(terminal.fd(), deadline) &&
                          readAvailable(terminal);
        if (!more) {
            keys_.timeOut();
            return;
        }
    }
}

}  // namespace platform::linux_host
