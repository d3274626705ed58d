#include "platform/linux/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/terminal_sequences.h"

namespace platform::linux_host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kEsc = 0x1B;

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
    if (waitForInput(terminal.fd(), Clock::now()) && !TypedAhead::handingBackAllowed()) {
        return std::nullopt;
    }
    TypedAhead& typedAhead = terminal.typedAhead();
    // Its own decoder finds the reply; the keys' decoder takes the held bytes
    // from the start.
    KeyDecoder replyFinder(utf8Input_);
    replyFinder.expectCursorReport();
    size_t replyStart = typedAhead.held();
    terminal.write(sequences::kCursorPositionRequest.data(), sequences::kCursorPositionRequest.size());
    const Clock::time_point deadline = Clock::now() + timeout;
    while (waitForInput(terminal.fd(), deadline)) {
        uint8_t bytes[64];
        const size_t count = readSome(terminal.fd(), bytes, sizeof bytes);
        if (count == 0) {
            return std::nullopt;
        }
        lastByte_ = Clock::now();
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] == kEsc) {
                replyStart = typedAhead.held();
            }
            typedAhead.hold(bytes[i]);
            const DecodedInput decoded = replyFinder.feed(bytes[i]);
            if (decoded.kind == DecodedInput::Kind::CursorReport) {
                typedAhead.dropFrom(replyStart);
                // Whatever came after the reply was typed after it.
                for (size_t after = i + 1; after < count; ++after) {
                    typedAhead.hold(bytes[after]);
                }
                return CursorPosition{decoded.row, decoded.column};
            }
        }
    }
    // A reply that comes later is not a key.
    keys_.decoder().expectCursorReport();
    return std::nullopt;
}

bool TerminalInput::keyWaiting(Terminal& terminal) {
    if (!mayRead(terminal)) {
        return false;
    }
    while (keys_.empty()) {
        const std::optional<uint8_t> byte = nextByte(terminal, Clock::now());
        if (!byte) {
            break;
        }
        keys_.feed(*byte);
    }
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
    terminal.typedAhead().clear();
    keys_.clear();
    while (keys_.empty()) {
        if (!keys_.decoder().pending()) {
            if (!waitForInput(terminal.fd(), std::nullopt)) {
                return 0;
            }
        }
        const std::optional<uint8_t> byte = nextByte(terminal, lastByte_ + kEscapeWait);
        if (byte) {
            keys_.feed(*byte);
        } else if (keys_.decoder().pending()) {
            keys_.timeOut();
        } else {
            return 0;
        }
    }
    return static_cast<uint8_t>(keys_.take() & 0xFF);
}

std::optional<uint8_t> TerminalInput::nextByte(Terminal& terminal, Clock::time_point deadline) {
    if (const std::optional<uint8_t> held = terminal.typedAhead().take()) {
        return held;
    }
    uint8_t byte = 0;
    if (!waitForInput(terminal.fd(), deadline) || readSome(terminal.fd(), &byte, 1) == 0) {
        return std::nullopt;
    }
    lastByte_ = Clock::now();
    return byte;
}

void TerminalInput::decidePending(Terminal& terminal) {
    while (keys_.empty() && keys_.decoder().pending()) {
        const std::optional<uint8_t> byte = nextByte(terminal, lastByte_ + kEscapeWait);
        if (!byte) {
            keys_.timeOut();
            return;
        }
        keys_.feed(*byte);
    }
}

}  // namespace platform::linux_host
