// The run-time traps on the PC: divide error (INT 00h; first the early
// handler, then the run-time one), overflow (INT 04h) and critical error
// (INT 24h). Each has an entry of its own, on a stack of its own (an
// interrupt can arrive on DOS's stack).
#include "platform/dos/machine_traps.h"

#include "platform/os.h"
#include "platform/dos/critical_error.h"
#include "platform/dos/machine_failure_location.h"
#include "platform/dos/interrupt_service.h"
#include "platform/dos/vectors.h"

namespace machine = platform::machine;
using dos_host::getVector;
using dos_host::setVector;
namespace vector = dos_host::vector;
using machine::TrapEvent;
using machine::TrapHandler;
using machine::TrapKind;

namespace {

struct TrapState {
    TrapHandler divideHandler;
    TrapHandler earlyDivideHandler;
    TrapHandler runtimeHandler;
    platform::os::Version dosVersion;
    pc::FarPointer dosDivideVector;
    pc::FarPointer runtimeTrapVectors[3];
};
TrapState state;

// The critical error DOS raised and the handler recorded, until the DOS
// call's wrapper takes it; and, while the trap handler runs for it, its
// extended error code.
struct CriticalErrorRecord {
    TrapEvent event;
    uint16_t extendedError;
};
volatile bool criticalErrorPending;
CriticalErrorRecord criticalErrorRecord;
const CriticalErrorRecord* criticalErrorHandled;

void onDivideError(pc::InterruptFrame& frame) {
    dos_host::runTrap(state.divideHandler, {TrapKind::DivideError, false, 0, false}, frame);
}

// INTO reports the overflow with the address after it.
void onOverflow(pc::InterruptFrame& frame) {
    const bool inNotice = dos_host::interruptedNoticeCode(frame);
    dos_host::runTrap(state.runtimeHandler, {TrapKind::Overflow, inNotice, 0, false}, frame);
}

// DOS calls the critical-error handler on the stack of the program's call,
// with its own IRET frame below the registers of that call (AX, BX, CX, DX,
// SI, DI, BP, DS, ES) and the call's IRET frame above them.
struct CriticalErrorStack {
    uint16_t dosReturn[3];
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es;
};

uint32_t withLowHalf(uint32_t wide, uint16_t low) { return (wide & 0xFFFF0000u) | low; }

// Goes back to the instruction after the program's DOS call rather than to
// DOS, with the registers of that call, as DOS lets a critical-error
// handler do: DOS takes the next call of a function above 0Ch as the end of
// the critical error.
void returnPastDos(pc::InterruptFrame& frame) {
    const auto offset = static_cast<uint16_t>(frame.returnFrameOffset);
    CriticalErrorStack stack;
    auto* words = reinterpret_cast<uint16_t*>(&stack);
    for (uint16_t i = 0; i < sizeof stack / 2; ++i) {
        words[i] = pc::peekWord(frame.returnFrameSegment, static_cast<uint16_t>(offset + 2 * i));
    }
    frame.eax = withLowHalf(frame.eax, stack.ax);
    frame.ebx = withLowHalf(frame.ebx, stack.bx);
    frame.ecx = withLowHalf(frame.ecx, stack.cx);
    frame.edx = withLowHalf(frame.edx, stack.dx);
    frame.esi = withLowHalf(frame.esi, stack.si);
    frame.edi = withLowHalf(frame.edi, stack.di);
    frame.ebp = withLowHalf(frame.ebp, stack.bp);
    frame.ds = stack.ds;
    frame.es = stack.es;
    frame.returnFrameOffset = static_cast<uint16_t>(offset + sizeof stack);
}

// DOS calls this with the error code in DI's low byte, in AH whether it was
// a disk transfer (bit 7 clear) and, from DOS 3.10, which answers it allows,
// and the device's header at BP:SI. A character device has bit 15 of the
// header's attribute word set; any other failing device is a disk, also when
// its allocation table is at fault. The answer goes back in AL: Fail, where
// DOS allows it, so that the call returns; Ignore where DOS allows no Fail,
// and always before DOS 3.10, which knows no Fail. DOS would take any other
// answer for Abort, and end the process itself with the timer handler and
// the vectors still hooked, or for Retry, and fail again: where neither Fail
// nor Ignore is allowed, the handler goes back to the program past DOS.
void onCriticalError(pc::InterruptFrame& frame) {
    constexpr uint16_t notDiskTransfer = 0x8000;  // AH bit 7
    constexpr uint16_t failAllowed = 0x0800;      // AH bit 3
    constexpr uint16_t ignoreAllowed = 0x2000;    // AH bit 5
    constexpr uint16_t characterDevice = 0x8000;
    constexpr uint8_t ignore = 0, fail = 3;
    const platform::os::Version dos = state.dosVersion;
    const bool answersOffered = dos.major > 3 || (dos.major == 3 && dos.minor >= 10);
    const auto ax = static_cast<uint16_t>(frame.eax);
    const auto attributes =
        pc::peekWord(static_cast<uint16_t>(frame.ebp), static_cast<uint16_t>(frame.esi + 4));
    const bool onDisk = (ax & notDiskTransfer) == 0 || (attributes & characterDevice) == 0;
    criticalErrorRecord.event = {TrapKind::CriticalError, false,
                                 static_cast<uint8_t>(frame.edi & 0xFF), onDisk};
    criticalErrorRecord.extendedError = 0;
    if (dos.major >= 3) {
        pc::Registers r = pc::registersWith(0x5900);
        pc::callInterrupt(0x21, r);
        criticalErrorRecord.extendedError = r.ax;
    }
    criticalErrorPending = true;
    if (answersOffered && (ax & failAllowed) != 0) {
        frame.eax = withLowHalf(frame.eax, pc::bytePair(pc::highByte(ax), fail));
    } else if (!answersOffered || (ax & ignoreAllowed) != 0) {
        frame.eax = withLowHalf(frame.eax, pc::bytePair(pc::highByte(ax), ignore));
    } else {
        returnPastDos(frame);
    }
}

}  // namespace

PC_INTERRUPT_ENTRY_WITH_FRAME(divideErrorEntry, onDivideError);
PC_INTERRUPT_ENTRY_WITH_FRAME(overflowEntry, onOverflow);
PC_INTERRUPT_ENTRY_WITH_FRAME(criticalErrorEntry, onCriticalError);

namespace dos_host {

void runTrap(TrapHandler handler, const TrapEvent& event, const pc::InterruptFrame& frame) {
    keepTrapOrigin(frame);
    abandonInterruptService();
    pc::enableInterrupts();
    handler(event);
}

bool handleCriticalError() {
    if (!criticalErrorPending) return false;
    criticalErrorPending = false;
    const CriticalErrorRecord handled = criticalErrorRecord;
    const CriticalErrorRecord* const outer = criticalErrorHandled;
    criticalErrorHandled = &handled;
    if (state.runtimeHandler != nullptr) state.runtimeHandler(handled.event);
    criticalErrorHandled = outer;
    return true;
}

bool criticalExtendedError(uint16_t& code) {
    if (criticalErrorHandled == nullptr || state.dosVersion.major < 3) return false;
    code = criticalErrorHandled->extendedError;
    return true;
}

}  // namespace dos_host

namespace platform::machine {

void installEarlyDivideTrap(TrapHandler handler) {
    state.earlyDivideHandler = handler;
    state.divideHandler = handler;
    state.dosDivideVector = getVector(vector::divideError);
    setVector(vector::divideError, pc::programAddress(divideErrorEntry));
}

void restoreDosDivideTrap() { setVector(vector::divideError, state.dosDivideVector); }

void installRuntimeTraps(TrapHandler handler) {
    state.dosVersion = platform::os::version();
    state.runtimeHandler = handler;
    const uint16_t flags = pc::disableInterrupts();
    state.runtimeTrapVectors[0] = getVector(vector::divideError);
    state.runtimeTrapVectors[1] = getVector(vector::overflow);
    state.runtimeTrapVectors[2] = getVector(vector::criticalError);
    state.divideHandler = handler;
    setVector(vector::divideError, pc::programAddress(divideErrorEntry));
    setVector(vector::overflow, pc::programAddress(overflowEntry));
    setVector(vector::criticalError, pc::programAddress(criticalErrorEntry));
    pc::restoreInterruptFlag(flags);
}

void restoreRuntimeTraps() {
    const uint16_t flags = pc::disableInterrupts();
    setVector(vector::divideError, state.runtimeTrapVectors[0]);
    setVector(vector::overflow, state.runtimeTrapVectors[1]);
    setVector(vector::criticalError, state.runtimeTrapVectors[2]);
    state.divideHandler = state.earlyDivideHandler;
    pc::restoreInterruptFlag(flags);
}

}  // namespace platform::machine
