// The DOS calls on Linux. Standard input and output are descriptors 0 and 1;
// the console is the controlling terminal; the memory block is static.
#include "platform/os.h"

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/console.h"
#include "platform/linux/host.h"
#include "platform/linux/process.h"
#include "platform/linux/terminal.h"
#include "platform/linux/traps.h"
#include "platform/hosted/queue_block.h"
#include "platform/machine.h"

namespace platform::os {
namespace {

using linux_host::terminal;

hosted::QueueBlock gQueueBlock;

// Waits until a descriptor left non-blocking by whoever opened it is ready.
void waitFor(int fd, short events) {
    pollfd ready{fd, events, 0};
    poll(&ready, 1, -1);
}

}  // namespace

Version version() {
    return {5, 0};
}

void shrinkProgramBlock() {}

uint16_t deviceInformation(uint8_t handle) {
    struct stat status {};
    if (fstat(handle, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return 0;
    }
    // The console is the controlling terminal (the only terminal whose session
    // can be asked for); another terminal, or a device such as /dev/null, is a
    // character device that is not.
    if (terminal().present() && linux_host::isControllingTerminal(handle)) {
        return device::character | device::consoleInput | device::consoleOutput;
    }
    return device::character;
}

bool breakChecking() {
    return terminal().signalKeys();
}

void setBreakChecking(bool on) {
    terminal().setSignalKeys(on);
}

void writeCharacter(uint8_t character) {
    writeBytes(&character, 1);
}

void writeBytes(const uint8_t* bytes, uint16_t count) {
    size_t left = count;
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, left);
        if (written > 0) {
            bytes += written;
            left -= static_cast<size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            waitFor(STDOUT_FILENO, POLLOUT);
        } else {
            if (written < 0 && errno == EIO) {
                linux_host::traps::raiseCriticalError(machine::critical::writeFault);
            }
            return;
        }
    }
}

ReadResult readStdinByte() {
    // Each byte stands for a key poll: it is read when the tick before it
    // is heard.
    linux_host::catchUpWithSound();
    for (;;) {
        uint8_t byte = 0;
        const ssize_t result = read(STDIN_FILENO, &byte, 1);
        if (result == 1) {
            return {ReadStatus::Byte, byte};
        }
        if (result == 0) {
            return {ReadStatus::End, 0};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN) {
            waitFor(STDIN_FILENO, POLLIN);
            continue;
        }
        if (errno == EIO) {
            linux_host::traps::raiseCriticalError(machine::critical::generalFailure);
        }
        return {ReadStatus::Failed, 0};
    }
}

uint8_t flushAndReadKey() {
    auto* input = linux_host::console().input();
    return input != nullptr ? input->flushAndReadKey(terminal()) : 0;
}

Allocation allocate(uint16_t paragraphs) {
    return gQueueBlock.allocate(paragraphs);
}

// The sound queue's block is given back as the last step of the sound's
// shutdown, before the screen and the keyboard are put back. The sound ends
// here: heard to the ending tick, then the stream and its thread ended, so
// that the terminal's raw mode holds until the last note has been heard and
// the keys typed meanwhile stay unread, for the shell.
uint16_t release(uint8_t* block) {
    if (const uint16_t refused = gQueueBlock.release(block)) {
        return refused;
    }
    linux_host::stopSound();
    return 0;
}

void resetDisks() {}

uint16_t extendedError() {
    return 0;
}

void exitProcess(uint8_t code) {
    linux_host::endProcess(code);
}

void exitWithoutCode() {
    linux_host::endProcess(0);
}

}  // namespace platform::os
