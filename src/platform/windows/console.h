// The console as the PC's screen and keyboard. Set up once at start-up:
// what the console had is recorded before anything changes (its input mode,
// its cursor, its window), and put back on every ending, also from the
// console's control handler on another thread. Without a console, screen
// operations change nothing and no key is ever waiting.
//
// The input mode: virtual-terminal input off while the keyboard is read,
// so that every key comes as a key event with its scan code, and processed
// input off while break checking is (os::setBreakChecking), so that Ctrl+C
// is a key. The output code page is never changed: the cells are written
// as UTF-16.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/windows/cell_screen.h"

namespace platform::windows_host {

class Console {
public:
    void setUp();

    // The screen for the cells and the cursor; nullptr without a console
    // or, where `forOutput`, when standard output is not the console.
    CellScreen* screen(bool forOutput = true);
    const ConsoleLayout& layout() const { return layout_; }
    // The console's input when standard input is the console, else nullptr.
    HANDLE input() const { return input_; }
    // Standard input is the console and Ctrl+C is a key.
    bool keyboardRead() const;

    bool processedInput() const;
    void setProcessedInput(bool on);
    void hideCursor(bool hidden);
    bool cursorFoundVisible() const { return foundCursor_.bVisible != FALSE; }
    // The bell, on the console's own output.
    bool bellAvailable() const { return output_ != nullptr; }
    void ringBell();

    // Ctrl+C delivered as a control event while it is a key.
    void noteControlC() { controlC_ = true; }
    bool takeControlC() { return controlC_.exchange(false); }
    bool controlCWaiting() const { return controlC_; }

    // Input mode and cursor as found; for good: later changes do nothing.
    void putBack();

private:
    void setInputMode(DWORD mode);

    mutable std::mutex mutex_;
    HANDLE output_ = nullptr;
    HANDLE input_ = nullptr;
    bool outputIsStandard_ = false;
    DWORD foundInputMode_ = 0;
    DWORD inputMode_ = 0;
    CONSOLE_CURSOR_INFO foundCursor_{25, TRUE};
    bool cursorHidden_ = false;
    bool putBack_ = false;
    ConsoleLayout layout_{{0, 0, 25, 80}, 0, 0};
    std::optional<CellScreen> screen_;
    std::atomic<bool> controlC_{false};
};

Console& console();

// A standard handle that is the console: a character device whose mode the
// console reads.
bool isConsole(HANDLE handle);

// The DOS device word of a standard handle: the console is the console
// device, another character device (NUL) a device that is not, and a file
// or a pipe no device at all.
uint16_t deviceWordFor(DWORD fileType, bool console);

}  // namespace platform::windows_host
