#include "platform/linux/terminal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/linux/host.h"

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
        if ((modes & kSignalKeys) != 0) {
            variant.c_lflag |= ISIG;
        } else {
            variant.c_lflag &= ~tcflag_t{ISIG};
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
        restore.add("\x1b" "7\x1b[r\x1b" "8");
    }
    if (changes_.renditionSet) {
        restore.add("\x1b[0m");
    }
    if (changes_.cursorHidden) {
        restore.add("\x1b[?25h");
    }
    write(restore.data(), restore.size());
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
        write("\x1b[?25l", 6);
    }
    errno = savedErrno;
}

void Terminal::resumeIfBroughtForward() {
    if (wantedModes_ != foundModes_ && !modesChanged_ && inForeground()) {
        resume();
    }
}

void Terminal::finish() {
    putBack();
    changes_.cursorHidden = false;
    changes_.renditionSet = false;
    changes_.scrollRegionSet = false;
    wantedModes_ = foundModes_;
}

void Terminal::ringBell() const {
    if (inForeground()) {
        write("\a", 1);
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
