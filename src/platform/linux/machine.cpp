// Process-wide state on Linux: SIGFPE stands for the divide-error and
// floating-point traps, the terminal's modes for the console vectors, and the
// probe reports a keyboard without the enhanced interface: a terminal never
// sends the enhanced prefixes E0h and F0h, so those bytes are characters
// typed like any other (α and ≡ in code page 437).
#include "platform/machine.h"

#include <time.h>

#include <cerrno>

#include "platform/hosted/environment_entry.h"
#include "platform/linux/console.h"
#include "platform/linux/floating_point.h"
#include "platform/linux/signals.h"
#include "platform/linux/traps.h"

extern char** environ;

namespace platform::machine {
namespace {

constexpr Probe kTerminalKeyboardMachine = {0xFC, 0x00};
constexpr timespec kClosingPromptPause = {0, 200'000'000};
// Without segments a report names the notice program's call sites by the
// offsets it notes, in this segment.
constexpr uint16_t kNoticeCodeSegment = 0x1000;

}  // namespace

Probe probe() {
    return kTerminalKeyboardMachine;
}

// The first settings of the process: SIGFPE, and SIGPIPE ignored so that a
// closed pipe on standard output fails the write instead of ending the run.
void installEarlyDivideTrap(TrapHandler handler) {
    linux_host::signals::ignoreBrokenPipe();
    linux_host::traps::installEarlyHandler(handler);
}

void restoreDosDivideTrap() {
    linux_host::traps::removeEarlyHandler();
}

bool installFloatingPoint(bool, TrapHandler handler) {
    linux_host::traps::setFloatingPointHandler(handler);
    linux_host::floating_point::install();
    return true;
}

void resetFloatingPoint() {
    linux_host::floating_point::reset();
}

void removeFloatingPoint() {
    linux_host::floating_point::remove();
    linux_host::traps::setFloatingPointHandler(nullptr);
}

void installRuntimeTraps(TrapHandler handler) {
    linux_host::traps::setRuntimeHandler(handler);
}

void restoreRuntimeTraps() {
    linux_host::traps::setRuntimeHandler(nullptr);
}

// The controlling terminal opened, the signal handlers that put it back
// installed, raw mode set and the cursor position asked for.
void setUpConsole() {
    linux_host::console().setUp();
}

// Line mode again; the screen's settings are put back as the process ends.
void restoreConsole() {
    linux_host::console().endRawInput();
}

bool runStackFits() {
    return true;
}

int32_t readEnvironmentEntry(uint16_t index, uint32_t from, char* text, uint16_t size) {
    return hosted::readEnvironmentEntry(environ, index, from, text, size);
}

CodeAddress failureLocation(uint16_t noticeCallSite) {
    return {kNoticeCodeSegment, noticeCallSite};
}

void pause() {
    timespec left = kClosingPromptPause;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace platform::machine
