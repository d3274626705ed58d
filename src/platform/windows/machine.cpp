// Process-wide state on Windows: the processor's arithmetic exceptions stand
// for the divide-error and floating-point traps, the console's modes for the
// console vectors, and the probe reports a keyboard without the enhanced
// interface, as the keys come (pc_keys.h).
#include "platform/machine.h"

#include <windows.h>


#include "platform/hosted/environment_entry.h"
#include "platform/windows/console.h"
#include "platform/windows/floating_point.h"
#include "platform/windows/traps.h"

namespace platform::machine {
namespace {

constexpr Probe kStandardKeyboardMachine = {0xFC, 0x00};
constexpr DWORD kClosingPromptPauseMs = 200;
// Without segments a report names the notice program's call sites by the
// offsets it notes, in this segment.
constexpr uint16_t kNoticeCodeSegment = 0x1000;

}  // namespace

Probe probe() {
    return kStandardKeyboardMachine;
}

void installEarlyDivideTrap(TrapHandler handler) {
    windows_host::traps::installEarlyHandler(handler);
}

void restoreDosDivideTrap() {
    windows_host::traps::removeEarlyHandler();
}

bool installFloatingPoint(bool, TrapHandler handler) {
    windows_host::traps::setFloatingPointHandler(handler);
    windows_host::floating_point::install();
    return true;
}

void resetFloatingPoint() {
    windows_host::floating_point::reset();
}

void removeFloatingPoint() {
    windows_host::floating_point::remove();
    windows_host::traps::setFloatingPointHandler(nullptr);
}

void installRuntimeTraps(TrapHandler handler) {
    windows_host::traps::setRuntimeHandler(handler);
}

void restoreRuntimeTraps() {
    windows_host::traps::setRuntimeHandler(nullptr);
}

// The console's control handler installed, what the console had recorded,
// and the keys taken as key events.
void setUpConsole() {
    windows_host::console().setUp();
}

void restoreConsole() {
    windows_host::console().putBack();
}

bool runStackFits() {
    return true;
}

// The environment as the C run time has it, in the ANSI code page.
int32_t readEnvironmentEntry(uint16_t index, uint32_t from, char* text, uint16_t size) {
    return hosted::readEnvironmentEntry(_environ, index, from, text, size);
}

CodeAddress failureLocation(uint16_t noticeCallSite) {
    return {kNoticeCodeSegment, noticeCallSite};
}

void pause() {
    Sleep(kClosingPromptPauseMs);
}

}  // namespace platform::machine
