// Floating-point support on the PC: the emulator's vectors (INT 34h to 3Dh)
// taken over, and a coprocessor, when there is one, run with its exceptions
// reaching the floating-point trap through IRQ 13 (INT 75h) on an AT or the
// non-maskable interrupt (INT 02h) on a PC or XT. These are the only
// coprocessor instructions in the program.
#include "platform/dos/interrupt_controller.h"
#include "platform/dos/machine_traps.h"
#include "platform/dos/vectors.h"

namespace machine = platform::machine;
using dos_host::getVector;
using dos_host::setVector;
namespace vector = dos_host::vector;
namespace interrupt_controller = dos_host::interrupt_controller;
using machine::TrapHandler;
using machine::TrapKind;

namespace {

constexpr uint8_t floatingPointVectorCount =
    vector::lastFloatingPointSaved - vector::firstFloatingPoint + 1;

constexpr uint16_t coprocessorBusyPort = 0xF0;

// Control word: rounding to nearest even, 64-bit precision; invalid
// operation, denormal operand, zero divide and overflow unmasked, underflow
// and precision masked; on an 8087 its interrupt enabled.
constexpr uint16_t coprocessorControl = 0x0370;
// The coprocessor is there when, after FNINIT, its control word reads 033Fh
// in these bits and its status word has none of these set.
constexpr uint16_t controlProbeMask = 0x0F3F;
constexpr uint16_t controlProbeValue = 0x033F;
constexpr uint16_t statusProbeMask = 0xB8BF;

struct FloatingPointState {
    TrapHandler handler;
    bool coprocessorUsed;
    pc::FarPointer floatingPointVectors[floatingPointVectorCount];
    pc::FarPointer nonMaskableVector;
    pc::FarPointer coprocessorVector;
};
FloatingPointState state;

// The coprocessor's exceptions, in the order they are looked at.
bool coprocessorTrapKind(uint16_t status, TrapKind& kind) {
    const auto raised = static_cast<uint16_t>(status & ~coprocessorControl & 0x003F);
    if ((raised & 0x01) != 0) kind = TrapKind::FloatingInvalid;
    else if ((raised & 0x04) != 0) kind = TrapKind::FloatingZeroDivide;
    else if ((raised & 0x02) != 0) kind = TrapKind::FloatingDenormal;
    else if ((raised & 0x08) != 0) kind = TrapKind::FloatingOverflow;
    else return false;
    return true;
}

uint16_t coprocessorStatus() {
    uint16_t status = 0;
    asm volatile("fnstsw %0\n\tfnclex" : "=m"(status) : : "memory");
    return status;
}

// IRQ 13 on an AT: the coprocessor's busy latch is cleared and both
// interrupt controllers are acknowledged before the report. The latch holds
// the processor's BUSY input after an error, and a 286 or 386 waits on it
// for every coprocessor instruction, so it is cleared first.
void onCoprocessorInterrupt(pc::InterruptFrame& frame) {
    pc::outByte(coprocessorBusyPort, 0);
    const uint16_t status = coprocessorStatus();
    pc::outByte(interrupt_controller::port::slaveCommand, interrupt_controller::endOfInterrupt);
    pc::outByte(interrupt_controller::port::masterCommand, interrupt_controller::endOfInterrupt);
    TrapKind kind{};
    if (coprocessorTrapKind(status, kind)) dos_host::runTrap(state.handler, {kind, false, 0, false}, frame);
}

// The non-maskable interrupt carries an 8087's exceptions on a PC or XT, but
// also memory parity errors: those go on to the handler that was there.
void onNonMaskableInterrupt(pc::InterruptFrame& frame) {
    uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    TrapKind kind{};
    if (coprocessorTrapKind(status, kind)) {
        coprocessorStatus();
        dos_host::runTrap(state.handler, {kind, false, 0, false}, frame);
        return;
    }
    if (state.nonMaskableVector.offset == 0 && state.nonMaskableVector.segment == 0) return;
    pc::Registers r = pc::registersWith(0);
    pc::callHandler(state.nonMaskableVector, r);
}

// The program contains no calls of a floating-point emulator, so nothing of
// its own reaches INT 34h to 3Dh. Whatever does expects an operation that
// this program cannot carry out: it is reported as an invalid operation.
void onEmulatorCall(pc::InterruptFrame& frame) {
    dos_host::runTrap(state.handler, {TrapKind::FloatingInvalid, false, 0, false}, frame);
}

}  // namespace

PC_INTERRUPT_ENTRY_WITH_FRAME(coprocessorEntry, onCoprocessorInterrupt);
PC_INTERRUPT_ENTRY_WITH_FRAME(nonMaskableEntry, onNonMaskableInterrupt);
PC_INTERRUPT_ENTRY_WITH_FRAME(emulatorEntry, onEmulatorCall);

namespace platform::machine {

bool installFloatingPoint(bool software, TrapHandler handler) {
    state.handler = handler;
    for (uint8_t i = 0; i < floatingPointVectorCount; ++i) {
        state.floatingPointVectors[i] = getVector(static_cast<uint8_t>(vector::firstFloatingPoint + i));
    }
    for (uint8_t n = vector::firstFloatingPoint; n <= vector::lastFloatingPointTaken; ++n) {
        setVector(n, pc::programAddress(emulatorEntry));
    }
    if (software) return true;

    // Without a coprocessor the stores do not happen and the words keep
    // values that fail the test.
    uint16_t control = 0;
    uint16_t status = 0xFFFF;
    asm volatile("fninit\n\tfnstcw %0" : "=m"(control) : : "memory");
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    state.coprocessorUsed =
        (control & controlProbeMask) == controlProbeValue && (status & statusProbeMask) == 0;
    if (!state.coprocessorUsed) return true;

    state.nonMaskableVector = getVector(vector::nonMaskable);
    state.coprocessorVector = getVector(vector::coprocessor);
    setVector(vector::nonMaskable, pc::programAddress(nonMaskableEntry));
    setVector(vector::coprocessor, pc::programAddress(coprocessorEntry));
    resetFloatingPoint();
    return true;
}

void resetFloatingPoint() {
    if (!state.coprocessorUsed) return;
    asm volatile("fninit\n\tfldcw %0" : : "m"(coprocessorControl) : "memory");
}

void removeFloatingPoint() {
    for (uint8_t i = 0; i < floatingPointVectorCount; ++i) {
        setVector(static_cast<uint8_t>(vector::firstFloatingPoint + i), state.floatingPointVectors[i]);
    }
    if (!state.coprocessorUsed) return;
    asm volatile("fninit" : : : "memory");
    setVector(vector::nonMaskable, state.nonMaskableVector);
    setVector(vector::coprocessor, state.coprocessorVector);
    state.coprocessorUsed = false;
}

}  // namespace platform::machine
