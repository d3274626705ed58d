// Process-wide machine state: the traps, the vectors and settings saved at
// start-up and put back at the end, the machine probe and the environment.
// Each operation saves what it changes; its counterpart puts it back.
#pragma once

#include <cstdint>

namespace platform::machine {

enum class TrapKind : uint8_t {
    DivideError,
    Overflow,
    FloatingInvalid,
    FloatingOverflow,
    FloatingZeroDivide,
    FloatingDenormal,
    CriticalError,
};

// DOS critical-error codes, as a CriticalError event carries them.
namespace critical {
inline constexpr uint8_t writeProtected = 0x00;
inline constexpr uint8_t unknownUnit = 0x01;
inline constexpr uint8_t notReady = 0x02;
inline constexpr uint8_t unknownMedia = 0x07;
inline constexpr uint8_t outOfPaper = 0x09;
inline constexpr uint8_t writeFault = 0x0A;
inline constexpr uint8_t generalFailure = 0x0C;
}  // namespace critical

struct TrapEvent {
    TrapKind kind;
    // Overflow: raised in the notice program's own code rather than a service.
    bool inNoticeCode;
    // CriticalError: the DOS critical-error code and whether the failing
    // device is a disk.
    uint8_t deviceError;
    bool onDisk;
};

// A trap handler does not return, except to answer a critical error with
// Ignore; the failed call then completes as a failure.
using TrapHandler = void (*)(const TrapEvent&);

// The BIOS model byte and keyboard status byte (bit 4: enhanced keyboard).
struct Probe {
    uint8_t modelByte;
    uint8_t keyboardFlags;
};
Probe probe();

// The divide-error vector DOS had, replaced by an early handler.
void installEarlyDivideTrap(TrapHandler handler);
void restoreDosDivideTrap();

// Floating-point support, software or coprocessor; false when it cannot be
// installed. Its exceptions reach `handler`.
bool installFloatingPoint(bool software, TrapHandler handler);
void resetFloatingPoint();
void removeFloatingPoint();

// Divide error, overflow and critical error.
void installRuntimeTraps(TrapHandler handler);
void restoreRuntimeTraps();

// The console taken for the run, and given back at its end. On the PC, with
// interrupts disabled, IRQ 2 is enabled at the interrupt controller on a
// machine of model FCh (not undone at the end), the keyboard and timer
// vectors are copied into INT EFh and INT F0h and the clock-tick vector is
// stored aside; a terminal is opened, put into the run's modes and asked
// where its cursor is.
void setUpConsole();
void restoreConsole();

// Start-up's memory check: true when the run's stack fits between the end of
// the data and the stack's top. The program's strings are values in its
// data and on that stack, so no string space is laid out besides.
bool runStackFits();

// Entry `index` of the environment, read in pieces: up to `size` bytes of it
// from byte `from` on are copied to `text`. Returns how many, fewer than
// `size` only at the entry's end, or -1 past the last entry.
int32_t readEnvironmentEntry(uint16_t index, uint32_t from, char* text, uint16_t size);

// The pause before the closing prompt waits for its key.
void pause();

// A place in the program's code, as a fatal report names it.
struct CodeAddress {
    uint16_t segment;
    uint16_t offset;
};

// Where the failure being reported was met: just after the notice program's
// call into the failing service or, for a trap raised in the notice
// program's own code, where it was interrupted. `noticeCallSite` is the
// offset the notice program noted before its latest call, for a machine
// that cannot tell the place itself.
CodeAddress failureLocation(uint16_t noticeCallSite);

}  // namespace platform::machine
