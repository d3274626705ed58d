// The controlling terminal: its descriptor, its modes as found and as the run
// wants them, and the putting back of modes, screen and keys typed ahead.
// putBack(), resume(), handBackTypedAhead() and ringBell() are
// async-signal-safe.
//
// The run's modes are applied only while the process is in the terminal's
// foreground process group: a background job changing them would change them
// for the shell. Putting them back also works from the background, with
// SIGTTOU blocked so that it does not stop the process.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstdint>

#include "platform/linux/screen_writer.h"
#include "platform/linux/terminal_typed_ahead.h"

namespace platform::linux_host {

class Terminal {
public:
    constexpr Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Opens `path` (the controlling terminal, "/dev/tty") and records its
    // modes; false when there is none.
    bool open(const char* path);
    bool present() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool inForeground() const;
    // The terminal has hung up: closed under the process, its session gone.
    bool hungUp() const;

    // Raw input: no echo, no line editing, no flow control, CR as typed.
    void setRawInput(bool on);
    // ISIG: Ctrl+C, Ctrl+\ and Ctrl+Z raise signals. Only a terminal that is
    // standard input, read as the keyboard, has them turned off; any other
    // keeps them as found.
    void setSignalKeys(bool on);
    bool signalKeys() const;
    // The run's modes are in force, or would be if the process were in the
    // foreground.
    bool rawInput() const;

    ScreenChanges& changes() { return changes_; }
    TypedAhead& typedAhead() { return typedAhead_; }
    // Async-signal-safe: what the run read and no poll took goes back to the
    // terminal's input, while the run's modes are still in force (under the
    // shell's modes it would be echoed) and with the signal keys off. Done
    // when raw input ends and at every ending; a stop keeps it for the run.
    void handBackTypedAhead();

    // Writes what shows the screen as it was (cursor, rendition, scroll
    // region) and puts the modes back. The run's wishes are kept for resume().
    void putBack();
    // In the foreground: the run's modes and hidden cursor again.
    void resume();
    // Before the terminal is read: resume() when the process is in the
    // foreground without the run's modes in force. A shell's fg brings a job
    // that was running in the background to the foreground without SIGCONT.
    void resumeIfBroughtForward();
    // The run wants the cursor hidden, or shown again. The terminal shows it
    // hidden only while the run's modes are in force in the foreground:
    // putBack() shows it, resume() hides it again.
    void hideCursor(bool hidden);
    // At the end: puts back, and forgets the run's wishes.
    void finish();
    void ringBell() const;

    // Writes all of `bytes`; stops at an error.
    void write(const char* bytes, size_t count) const;

private:
    static constexpr uint8_t kRaw = 1;
    static constexpr uint8_t kSignalKeys = 2;

    void setMode(uint8_t bit, bool on);
    // The one place the cursor's visibility is written.
    void writeCursorVisibility(bool hidden) const;
    void applyModes();

    int fd_ = -1;
    // Indexed by the mode bits; [foundModes_] is the terminal as found.
    termios modes_[4] = {};
    uint8_t foundModes_ = 0;
    std::atomic<uint8_t> wantedModes_{0};
    std::atomic<bool> modesChanged_{false};
    ScreenChanges changes_;
    TypedAhead typedAhead_;
};

// The process's terminal.
Terminal& terminal();

// `fd` is the controlling terminal: a terminal whose session is the
// process's.
bool isControllingTerminal(int fd);

}  // namespace platform::linux_host
