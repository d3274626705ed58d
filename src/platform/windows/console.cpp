#include "platform/windows/console.h"

#include "platform/os.h"
#include "platform/windows/host.h"

namespace platform::windows_host {
namespace {

// While the keyboard is read, a Ctrl+C that comes as a control event (Wine
// sends one even with processed input off; another program can send one
// with GenerateConsoleCtrlEvent) is the key, and Ctrl+Break is dropped, as
// the PC drops its break entry. Otherwise, and for the console's close, the
// run ends as any console program's does, with the sound silenced and the
// console put back first; after Ctrl+C or Ctrl+Break with the status
// STATUS_CONTROL_C_EXIT, the one the console's default handling gives.
BOOL WINAPI onControlEvent(DWORD event) {
    Console& found = console();
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (interrupt && found.keyboardRead()) {
        if (event == CTRL_C_EVENT) {
            found.noteControlC();
        }
        return TRUE;
    }
    silenceSound();
    found.putBack();
    if (interrupt) {
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    }
    return FALSE;
}

constexpr WORD kDefaultAttribute = 0x07;

}  // namespace

Console& console() {
    static Console instance;
    return instance;
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

uint16_t deviceWordFor(DWORD fileType, bool console) {
    if (fileType != FILE_TYPE_CHAR) {
        return 0;
    }
    if (console) {
        return os::device::character | os::device::consoleInput | os::device::consoleOutput;
    }
    return os::device::character;
}

void Console::setUp() {
    std::lock_guard lock(mutex_);
    // Before anything changes, so that every ending finds it put back.
    SetConsoleCtrlHandler(onControlEvent, TRUE);
    const HANDLE standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    outputIsStandard_ = isConsole(standardOutput);
    output_ = outputIsStandard_ ? standardOutput
                                : CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (output_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output_, &info) ||
        !GetConsoleCursorInfo(output_, &foundCursor_)) {
        output_ = nullptr;
    } else {
        layout_ = layoutFor(info);
        const WORD fill = info.wAttributes != 0 ? info.wAttributes : kDefaultAttribute;
        screen_.emplace(output_, layout_.geometry, static_cast<WORD>(fill & 0xFF));
    }
    const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
    if (isConsole(standardInput) && GetConsoleMode(standardInput, &foundInputMode_)) {
        input_ = standardInput;
        inputMode_ = foundInputMode_;
        setInputMode(inputMode_ & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_INPUT));
    }
}

CellScreen* Console::screen(bool forOutput) {
    if (!screen_ || (forOutput && !outputIsStandard_)) {
        return nullptr;
    }
    return &*screen_;
}

bool Console::keyboardRead() const {
    std::lock_guard lock(mutex_);
    return input_ != nullptr && !putBack_ && (inputMode_ & ENABLE_PROCESSED_INPUT) == 0;
}

bool Console::processedInput() const {
    std::lock_guard lock(mutex_);
    return input_ == nullptr || (inputMode_ & ENABLE_PROCESSED_INPUT) != 0;
}

void Console::setProcessedInput(bool on) {
    std::lock_guard lock(mutex_);
    if (input_ != nullptr) {
        const DWORD others = inputMode_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
        setInputMode(on ? others | ENABLE_PROCESSED_INPUT : others);
    }
}

void Console::setInputMode(DWORD mode) {
    if (!putBack_ && SetConsoleMode(input_, mode)) {
        inputMode_ = mode;
    }
}

void Console::hideCursor(bool hidden) {
    std::lock_guard lock(mutex_);
    if (output_ == nullptr || !outputIsStandard_ || putBack_ || hidden == cursorHidden_) {
        return;
    }
    CONSOLE_CURSOR_INFO cursor = foundCursor_;
    if (hidden) {
        cursor.bVisible = FALSE;
    }
    if (SetConsoleCursorInfo(output_, &cursor)) {
        cursorHidden_ = hidden;
    }
}

void Console::ringBell() {
    if (output_ != nullptr) {
        DWORD written = 0;
        WriteConsoleW(output_, L"\a", 1, &written, nullptr);
    }
}

void Console::putBack() {
    std::lock_guard lock(mutex_);
    if (putBack_) {
        return;
    }
    if (input_ != nullptr && inputMode_ != foundInputMode_) {
        SetConsoleMode(input_, foundInputMode_);
    }
    if (output_ != nullptr && cursorHidden_) {
        SetConsoleCursorInfo(output_, &foundCursor_);
    }
    putBack_ = true;
}

}  // namespace platform::windows_host
