#include "platform/linux/terminal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/linux/host.h"
#include "platform/linux/terminal_sequences.h"

namespace platform::linux_host {
namespace {

constinit Terminal gTerminal;

// Blocks SIGTTOU for as long as it lives, so that a background process can
// put the terminal back (its modes, and its screen when the terminal stops
// background output) without being stopped.
class SigttouBlocked {
public:
    SigttouBlocked() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTTOU);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SigttouBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SigttouBlocked(const SigttouBlocked&) = delete;
    SigttouBlocked& operator=(const SigttouBlocked&) = delete;

private:
    sigset_t previous_;
};

void setAttributes(int fd, const termios& modes) {
    const SigttouBlocked blocked;
    while (tcsetattr(fd, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
}

// Appends `part` to the fixed buffer of a signal handler.
class SequenceBuilder {
public:
    void add(std::string_view part) {
        for (char c : part) {
            if (length_ < sizeof bytes_) {
                bytes_[length_++] = c;
            }
        }
    }
    const char* data() const { return bytes_; }
    size_t size() const { return length_; }

private:
    char bytes_[32] = {};
    size_t length_ = 0;
};

}  // namespace

bool isControllingTerminal(int fd) {
    return isatty(fd) && tcgetsid(fd) == getsid(0);
}

Terminal& terminal() {
    return gTerminal;
}

bool Terminal::open(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    termios found{};
    if (tcgetattr(fd, &found) != 0) {
        close(fd);
        return false;
    }
    // The signal keys are turned off only when the keyboard is read (standard
    // input is the controlling terminal), so that
    // Ctrl+C reaches it as a key; otherwise they keep their meaning.
    const bool keyboard = isControllingTerminal(STDIN_FILENO);
    for (uint8_t modes = 0; modes < 4; ++modes) {
        termios& variant = modes_[modes];
        variant = found;
        if ((modes & kRaw) != 0) {
            variant.c_iflag &= ~tcflag_t{IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                                         IXOFF | IXANY};
            variant.c_lflag &= ~tcflag_t{ICANON | ECHO | ECHONL | IEXTEN};
            variant.c_cc[VMIN] = 1;
            variant.c_cc[VTIME] = 0;
        }
        if (keyboard) {
            if ((modes & kSignalKeys) != 0) {
                variant.c_lflag |= ISIG;
            } else {
                variant.c_lflag &= ~tcflag_t{ISIG};
            }
        }
    }
    foundModes_ = (found.c_lflag & ISIG) != 0 ? kSignalKeys : 0;
    wantedModes_ = foundModes_;
    fd_ = fd;
    return true;
}

bool Terminal::inForeground() const {
    return present() && tcgetpgrp(fd_) == getpgrp();
}

bool Terminal::hungUp() const {
    return present() && tcgetpgrp(fd_) < 0 && errno == EIO;
}

void Terminal::setRawInput(bool on) {
    if (!on) {
        handBackTypedAhead();
    }
    setMode(kRaw, on);
}

void Terminal::setSignalKeys(bool on) {
    setMode(kSignalKeys, on);
}

bool Terminal::signalKeys() const {
    return (wantedModes_ & kSignalKeys) != 0;
}

bool Terminal::rawInput() const {
    return (wantedModes_ & kRaw) != 0;
}

void Terminal::setMode(uint8_t bit, bool on) {
    if (!present()) {
        return;
    }
    const uint8_t modes = wantedModes_;
    wantedModes_ = static_cast<uint8_t>(on ? modes | bit : modes & ~bit);
    applyModes();
}

void Terminal::applyModes() {
    const uint8_t wanted = wantedModes_;
    if (wanted == foundModes_) {
        if (modesChanged_.exchange(false)) {
            setAttributes(fd_, modes_[foundModes_]);
        }
        return;
    }
    if (inForeground()) {
        // Marked first: a signal between the two still puts the modes back.
        modesChanged_ = true;
        setAttributes(fd_, modes_[wanted]);
    }
}

void Terminal::putBack() {
    if (!present()) {
        return;
    }
    const int savedErrno = errno;
    const SigttouBlocked blocked;
    SequenceBuilder restore;
    if (changes_.scrollRegionSet) {
        // Resetting the region homes the cursor: keep it where it is.
        restore.add(sequences::kSaveCursor);
        restore.add(sequences::kResetScrollRegion);
        restore.add(sequences::kRestoreCursor);
    }
    if (changes_.renditionSet) {
        restore.add(sequences::kResetRendition);
    }
    write(restore.data(), restore.size());
    if (changes_.cursorHidden) {
        writeCursorVisibility(false);
    }
    if (modesChanged_.exchange(false)) {
        setAttributes(fd_, modes_[foundModes_]);
    }
    errno = savedErrno;
}

void Terminal::resume() {
    if (!inForeground()) {
        return;
    }
    const int savedErrno = errno;
    const uint8_t wanted = wantedModes_;
    if (wanted != foundModes_) {
        modesChanged_ = true;
        setAttributes(fd_, modes_[wanted]);
    }
    if (changes_.cursorHidden) {
        writeCursorVisibility(true);
    }
    errno = savedErrno;
}

void Terminal::resumeIfBroughtForward() {
    if (wantedModes_ != foundModes_ && !modesChanged_ && inForeground()) {
        resume();
    }
}

void Terminal::handBackTypedAhead() {
    if (!present() || typedAhead_.held() == 0) {
        return;
    }
    // The terminal takes the bytes as typed input: with the signal keys on,
    // a Ctrl+C that was typed as a plain byte would become a signal (and
    // empty the input). They are handed back with the signal keys off, as
    // they were when typed.
    termios current{};
    const bool signalKeysOn = tcgetattr(fd_, &current) == 0 && (current.c_lflag & ISIG) != 0;
    if (signalKeysOn) {
        termios plain = current;
        plain.c_lflag &= ~tcflag_t{ISIG};
        setAttributes(fd_, plain);
    }
    typedAhead_.handBack(fd_, inForeground());
    if (signalKeysOn) {
        setAttributes(fd_, current);
    }
}

void Terminal::finish() {
    handBackTypedAhead();
    putBack();
    changes_.cursorHidden = false;
    changes_.renditionSet = false;
    changes_.scrollRegionSet = false;
    wantedModes_ = foundModes_;
}

void Terminal::hideCursor(bool hidden) {
    if (!present()) {
        return;
    }
    // Marked before it is hidden, so that a signal in between shows it.
    if (hidden) {
        changes_.cursorHidden = true;
    }
    if (!hidden || inForeground()) {
        writeCursorVisibility(hidden);
    }
    if (!hidden) {
        changes_.cursorHidden = false;
    }
}

void Terminal::writeCursorVisibility(bool hidden) const {
    const std::string_view sequence = hidden ? sequences::kHideCursor : sequences::kShowCursor;
    write(sequence.data(), sequence.size());
}

void Terminal::ringBell() const {
    if (inForeground()) {
        write(sequences::kBell.data(), sequences::kBell.size());
    }
}

void Terminal::write(const char* bytes, size_t count) const {
    while (count > 0) {
        const ssize_t written = ::write(fd_, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

BellHooks terminalBell() {
    BellHooks hooks;
    hooks.available = [] { return terminal().present(); };
    hooks.ring = [] { terminal().ringBell(); };
    return hooks;
}

}  // namespace platform::linux_host
