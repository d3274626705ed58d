// The DOS calls on Windows. Standard input and output are the process's
// standard handles; the console is the console the process is attached to;
// the memory block is static.
#include "platform/os.h"

#include <windows.h>

#include "platform/hosted/queue_block.h"
#include "platform/machine.h"
#include "platform/windows/console.h"
#include "platform/windows/host.h"
#include "platform/windows/pc_keys.h"
#include "platform/windows/traps.h"

namespace platform::os {
namespace {

using windows_host::console;

hosted::QueueBlock gQueueBlock;

// The errors by which a device reports that it failed, rather than that it
// is closed or full.
bool isDeviceFailure(DWORD error) {
    return error == ERROR_WRITE_FAULT || error == ERROR_READ_FAULT || error == ERROR_GEN_FAILURE ||
           error == ERROR_IO_DEVICE || error == ERROR_CRC;
}

}  // namespace

Version version() {
    return {5, 0};
}

void shrinkProgramBlock() {}

uint16_t deviceInformation(uint8_t handle) {
    const HANDLE standard = GetStdHandle(handle == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) {
        return 0;
    }
    return windows_host::deviceWordFor(GetFileType(standard), windows_host::isConsole(standard));
}

bool breakChecking() {
    return console().processedInput();
}

void setBreakChecking(bool on) {
    console().setProcessedInput(on);
}

void writeCharacter(uint8_t character) {
    writeBytes(&character, 1);
}

void writeBytes(const uint8_t* bytes, uint16_t count) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD left = count;
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(output, bytes, left, &written, nullptr)) {
            if (isDeviceFailure(GetLastError())) {
                windows_host::traps::raiseCriticalError(machine::critical::writeFault);
            }
            return;
        }
        if (written == 0) {
            return;
        }
        bytes += written;
        left -= written;
    }
}

ReadResult readStdinByte() {
    // Each byte stands for a key poll: it is read when the tick before it
    // is heard.
    windows_host::catchUpWithSound();
    uint8_t byte = 0;
    DWORD read = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr)) {
        return read == 1 ? ReadResult{ReadStatus::Byte, byte} : ReadResult{ReadStatus::End, 0};
    }
    // A pipe whose writer has closed it has ended.
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
        return {ReadStatus::End, 0};
    }
    if (isDeviceFailure(error)) {
        windows_host::traps::raiseCriticalError(machine::critical::generalFailure);
    }
    return {ReadStatus::Failed, 0};
}

uint8_t flushAndReadKey() {
    const HANDLE input = console().input();
    if (input == nullptr) {
        return 0;
    }
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD event{};
        DWORD count = 0;
        if (!ReadConsoleInputW(input, &event, 1, &count)) {
            return 0;
        }
        if (event.EventType == KEY_EVENT) {
            if (const auto key = windows_host::pc_keys::entryFor(event.Event.KeyEvent)) {
                return static_cast<uint8_t>(*key & 0xFF);
            }
        }
    }
}

Allocation allocate(uint16_t paragraphs) {
    return gQueueBlock.allocate(paragraphs);
}

// The sound queue's block is given back as the last step of the sound's
// shutdown, before the screen and the keyboard are put back. The sound ends
// here, heard to the ending tick, so that the console's input modes hold
// until the last note has been heard: a Ctrl+C in the last pass is still a
// key, and the keys typed meanwhile stay in the input buffer.
uint16_t release(uint8_t* block) {
    if (const uint16_t refused = gQueueBlock.release(block)) {
        return refused;
    }
    windows_host::stopSound();
    return 0;
}

void resetDisks() {}

uint16_t extendedError() {
    return 0;
}

void exitProcess(uint8_t code) {
    windows_host::endProcess(code);
}

void exitWithoutCode() {
    windows_host::endProcess(0);
}

}  // namespace platform::os
