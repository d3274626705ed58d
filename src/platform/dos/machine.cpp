// Process-wide state on the PC: the traps (INT 00h, 04h, 24h, and the
// coprocessor's INT 02h and 75h), the floating-point vectors, the console
// vectors copied aside, the machine probe, the memory checks and the
// environment. Vectors are read and set through DOS (functions 35h, 25h).
//
// Each trap has an entry of its own, on a stack of its own (an interrupt can
// arrive on DOS's stack). A trap runs the handler start-up gave with
// interrupts enabled, since the handler writes a report and ends the process
// through DOS and the BIOS. Where it interrupted the program is kept for the
// report's location.
#include "platform/machine.h"

#include "platform/dos.h"
#include "platform/dos/critical_error.h"
#include "platform/dos/interrupt_entry.h"
#include "platform/dos/interrupt_service.h"
#include "platform/dos/pc.h"
#include "platform/dos/runtime/image.h"

namespace machine = platform::machine;
using machine::TrapEvent;
using machine::TrapHandler;
using machine::TrapKind;

namespace {

namespace vector {
constexpr uint8_t divideError = 0x00;
constexpr uint8_t nonMaskable = 0x02;
constexpr uint8_t overflow = 0x04;
constexpr uint8_t timer = 0x08;
constexpr uint8_t keyboard = 0x09;
constexpr uint8_t clockTick = 0x1C;
constexpr uint8_t criticalError = 0x24;
constexpr uint8_t firstFloatingPoint = 0x34;
constexpr uint8_t lastFloatingPointTaken = 0x3D;
constexpr uint8_t lastFloatingPointSaved = 0x3E;
constexpr uint8_t coprocessor = 0x75;
constexpr uint8_t spareKeyboard = 0xEF;
constexpr uint8_t spareTimer = 0xF0;
}  // namespace vector

constexpr uint8_t floatingPointVectorCount = vector::lastFloatingPointSaved - vector::firstFloatingPoint + 1;

namespace port {
constexpr uint16_t masterCommand = 0x20;
constexpr uint16_t masterMask = 0x21;
constexpr uint16_t slaveCommand = 0xA0;
constexpr uint16_t coprocessorBusy = 0xF0;
}  // namespace port
constexpr uint8_t endOfInterrupt = 0x20;
constexpr uint8_t timerInterruptBit = 0x01;
constexpr uint8_t cascadeInterruptBit = 0x04;

// Where start-up keeps the clock-tick vector for the run: 0000:0512.
constexpr uint16_t clockTickStoreSegment = 0x0000;
constexpr uint16_t clockTickStoreOffset = 0x0512;

// Control word: rounding to nearest even, 64-bit precision; invalid
// operation, denormal operand, zero divide and overflow unmasked, underflow
// and precision masked; on an 8087 its interrupt enabled.
constexpr uint16_t coprocessorControl = 0x0370;
// The coprocessor is there when, after FNINIT, its control word reads 033Fh
// in these bits and its status word has none of these set.
constexpr uint16_t controlProbeMask = 0x0F3F;
constexpr uint16_t controlProbeValue = 0x033F;
constexpr uint16_t statusProbeMask = 0xB8BF;

constexpr uint16_t environmentPointer = 0x2C;  // in the program segment prefix
constexpr uint16_t environmentLimit = 0x8000;

// Where a trap interrupted the program: the address of the IRET frame, and
// the interrupted frame pointer and stack segment.
struct TrapOrigin {
    bool taken;
    pc::FarPointer address;
    uint16_t stackSegment;
    uint32_t framePointer;
};

struct MachineState {
    TrapHandler divideHandler;
    TrapHandler earlyDivideHandler;
    TrapHandler runtimeHandler;
    TrapHandler floatingHandler;
    uint8_t dosMajor;
    bool coprocessorUsed;
    pc::FarPointer dosDivideVector;
    pc::FarPointer runtimeTrapVectors[3];
    pc::FarPointer floatingPointVectors[floatingPointVectorCount];
    pc::FarPointer nonMaskableVector;
    pc::FarPointer coprocessorVector;
    pc::FarPointer spareKeyboardVector;
    pc::FarPointer spareTimerVector;
    TrapOrigin trapOrigin;
};
MachineState state;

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

// Where the last read of the environment stopped: `from` bytes into entry
// `index`, at offset `at` of the environment. Reading an entry on piece by
// piece goes on from there rather than walking the environment from its
// start again. Entry 0 starts at offset 0.
struct EnvironmentPlace {
    uint16_t index;
    uint32_t from;
    uint16_t at;
};
EnvironmentPlace environmentPlace;

pc::FarPointer getVector(uint8_t number) {
    pc::Registers r = pc::registersWith(static_cast<uint16_t>(0x3500 | number));
    pc::callInterrupt(0x21, r);
    return {r.bx, r.es};
}

void setVector(uint8_t number, pc::FarPointer handler) {
    pc::Registers r{};
    r.ax = static_cast<uint16_t>(0x2500 | number);
    r.dx = handler.offset;
    r.ds = handler.segment;
    r.es = pc::programSegment();
    pc::callInterrupt(0x21, r);
}

pc::FarPointer programAddress(void (*entry)()) {
    return {runtime::offsetOf(reinterpret_cast<const void*>(entry)), pc::programSegment()};
}

// The notice program's own code lies between two symbols of the linker script.
bool inNoticeCode(pc::FarPointer address) {
    return address.segment == pc::programSegment() &&
           address.offset >= runtime::offsetOf(__notice_code_start) &&
           address.offset < runtime::offsetOf(__notice_code_end);
}

TrapOrigin interruptedAt(const pc::InterruptFrame& frame) {
    const auto frameOffset = static_cast<uint16_t>(frame.returnFrameOffset);
    return {true,
            {pc::peekWord(frame.returnFrameSegment, frameOffset),
             pc::peekWord(frame.returnFrameSegment, static_cast<uint16_t>(frameOffset + 2))},
            frame.returnFrameSegment,
            frame.ebp};
}

void runTrap(TrapHandler handler, const TrapEvent& event, const pc::InterruptFrame& frame) {
    state.trapOrigin = interruptedAt(frame);
    dos_host::abandonInterruptService();
    pc::enableInterrupts();
    handler(event);
}

void onDivideError(pc::InterruptFrame& frame) {
    runTrap(state.divideHandler, {TrapKind::DivideError, false, 0, false}, frame);
}

// INTO reports the overflow with the address after it.
void onOverflow(pc::InterruptFrame& frame) {
    const bool inNotice = inNoticeCode(interruptedAt(frame).address);
    runTrap(state.runtimeHandler, {TrapKind::Overflow, inNotice, 0, false}, frame);
}

// DOS calls this with the error code in DI's low byte, in AH whether it was
// a disk transfer (bit 7 clear) and which answers it allows (DOS 3 and
// later), and the device's header at BP:SI. A character device has bit 15 of
// the header's attribute word set; any other failing device is a disk, also
// when its allocation table is at fault. The answer goes back in AL: Fail,
// where DOS allows it, so that the call returns; Ignore otherwise, and under
// DOS 2, which has no Fail.
void onCriticalError(pc::InterruptFrame& frame) {
    constexpr uint16_t notDiskTransfer = 0x8000;  // AH bit 7
    constexpr uint16_t failAllowed = 0x0800;      // AH bit 3
    constexpr uint16_t characterDevice = 0x8000;
    constexpr uint8_t ignore = 0, fail = 3;
    const auto ax = static_cast<uint16_t>(frame.eax);
    const auto attributes =
        pc::peekWord(static_cast<uint16_t>(frame.ebp), static_cast<uint16_t>(frame.esi + 4));
    const bool onDisk = (ax & notDiskTransfer) == 0 || (attributes & characterDevice) == 0;
    criticalErrorRecord.event = {TrapKind::CriticalError, false,
                                 static_cast<uint8_t>(frame.edi & 0xFF), onDisk};
    criticalErrorRecord.extendedError = 0;
    if (state.dosMajor >= 3) {
        pc::Registers r = pc::registersWith(0x5900);
        pc::callInterrupt(0x21, r);
        criticalErrorRecord.extendedError = r.ax;
    }
    criticalErrorPending = true;
    const bool answerFail = state.dosMajor >= 3 && (ax & failAllowed) != 0;
    frame.eax = (frame.eax & ~0xFFu) | (answerFail ? fail : ignore);
}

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
    pc::outByte(port::coprocessorBusy, 0);
    const uint16_t status = coprocessorStatus();
    pc::outByte(port::slaveCommand, endOfInterrupt);
    pc::outByte(port::masterCommand, endOfInterrupt);
    TrapKind kind{};
    if (coprocessorTrapKind(status, kind)) runTrap(state.floatingHandler, {kind, false, 0, false}, frame);
}

// The non-maskable interrupt carries an 8087's exceptions on a PC or XT, but
// also memory parity errors: those go on to the handler that was there.
void onNonMaskableInterrupt(pc::InterruptFrame& frame) {
    uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status) : : "memory");
    TrapKind kind{};
    if (coprocessorTrapKind(status, kind)) {
        coprocessorStatus();
        runTrap(state.floatingHandler, {kind, false, 0, false}, frame);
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
    runTrap(state.floatingHandler, {TrapKind::FloatingInvalid, false, 0, false}, frame);
}

// Every function keeps a frame (-fno-omit-frame-pointer): the caller's EBP
// at [EBP], the return address at [EBP + 4], each frame above the frame of
// the function it called; the start-up code ends the chain with EBP = 0. The
// first return address into the notice program's code is the place just
// after its call into the services. A call can be the last instruction of
// that code, so a return address may equal its end. `otherwise` when no
// frame returns there.
uint16_t noticeCallReturn(uint32_t frame, uint16_t otherwise) {
    const uint32_t last = static_cast<uint32_t>(dosStackTop) - 2 * sizeof(uint32_t);
    for (uint32_t below = 0; frame > below && frame <= last;) {
        const auto* words = reinterpret_cast<const uint32_t*>(frame);
        if (words[1] > runtime::offsetOf(__notice_code_start) &&
            words[1] <= runtime::offsetOf(__notice_code_end)) {
            return static_cast<uint16_t>(words[1]);
        }
        below = frame;
        frame = words[0];
    }
    return otherwise;
}

}  // namespace

PC_INTERRUPT_ENTRY_WITH_FRAME(divideErrorEntry, onDivideError);
PC_INTERRUPT_ENTRY_WITH_FRAME(overflowEntry, onOverflow);
PC_INTERRUPT_ENTRY_WITH_FRAME(criticalErrorEntry, onCriticalError);
PC_INTERRUPT_ENTRY_WITH_FRAME(coprocessorEntry, onCoprocessorInterrupt);
PC_INTERRUPT_ENTRY_WITH_FRAME(nonMaskableEntry, onNonMaskableInterrupt);
PC_INTERRUPT_ENTRY_WITH_FRAME(emulatorEntry, onEmulatorCall);

namespace dos_host {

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
    if (criticalErrorHandled == nullptr || state.dosMajor < 3) return false;
    code = criticalErrorHandled->extendedError;
    return true;
}

}  // namespace dos_host

namespace platform::machine {

Probe probe() { return {pc::peekByte(0xF000, 0xFFFE), pc::peekByte(0x0040, 0x0096)}; }

void installEarlyDivideTrap(TrapHandler handler) {
    state.earlyDivideHandler = handler;
    state.divideHandler = handler;
    state.dosDivideVector = getVector(vector::divideError);
    setVector(vector::divideError, programAddress(divideErrorEntry));
}

void restoreDosDivideTrap() { setVector(vector::divideError, state.dosDivideVector); }

bool installFloatingPoint(bool software, TrapHandler handler) {
    state.floatingHandler = handler;
    for (uint8_t i = 0; i < floatingPointVectorCount; ++i) {
        state.floatingPointVectors[i] = getVector(static_cast<uint8_t>(vector::firstFloatingPoint + i));
    }
    for (uint8_t n = vector::firstFloatingPoint; n <= vector::lastFloatingPointTaken; ++n) {
        setVector(n, programAddress(emulatorEntry));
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
    setVector(vector::nonMaskable, programAddress(nonMaskableEntry));
    setVector(vector::coprocessor, programAddress(coprocessorEntry));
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

void installRuntimeTraps(TrapHandler handler) {
    state.dosMajor = platform::dos::version().major;
    state.runtimeHandler = handler;
    const uint16_t flags = pc::disableInterrupts();
    state.runtimeTrapVectors[0] = getVector(vector::divideError);
    state.runtimeTrapVectors[1] = getVector(vector::overflow);
    state.runtimeTrapVectors[2] = getVector(vector::criticalError);
    state.divideHandler = handler;
    setVector(vector::divideError, programAddress(divideErrorEntry));
    setVector(vector::overflow, programAddress(overflowEntry));
    setVector(vector::criticalError, programAddress(criticalErrorEntry));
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

void enableCascadeInterrupt() {
    const uint16_t flags = pc::disableInterrupts();
    pc::outByte(port::masterMask, static_cast<uint8_t>(pc::inByte(port::masterMask) & ~cascadeInterruptBit));
    pc::restoreInterruptFlag(flags);
}

void saveConsoleVectors() {
    const uint16_t flags = pc::disableInterrupts();
    state.spareKeyboardVector = getVector(vector::spareKeyboard);
    state.spareTimerVector = getVector(vector::spareTimer);
    setVector(vector::spareKeyboard, getVector(vector::keyboard));
    setVector(vector::spareTimer, getVector(vector::timer));
    const pc::FarPointer clockTick = getVector(vector::clockTick);
    pc::pokeWord(clockTickStoreSegment, clockTickStoreOffset, clockTick.offset);
    pc::pokeWord(clockTickStoreSegment, clockTickStoreOffset + 2, clockTick.segment);
    pc::restoreInterruptFlag(flags);
}

void restoreConsoleVectors() {
    pc::disableInterrupts();
    pc::outByte(port::masterMask, static_cast<uint8_t>(pc::inByte(port::masterMask) | timerInterruptBit));
    setVector(vector::clockTick, {pc::peekWord(clockTickStoreSegment, clockTickStoreOffset),
                                  pc::peekWord(clockTickStoreSegment, clockTickStoreOffset + 2)});
    setVector(vector::keyboard, getVector(vector::spareKeyboard));
    setVector(vector::spareKeyboard, state.spareKeyboardVector);
    setVector(vector::spareTimer, state.spareTimerVector);
    pc::outByte(port::masterMask, static_cast<uint8_t>(pc::inByte(port::masterMask) & ~timerInterruptBit));
    pc::enableInterrupts();
}

// The run needs its stack between the end of the data and the stack's top.
bool dataAreaBelowStack() {
    return dosStackTop < runtime::offsetOf(__bss_end) + runtime::offsetOf(__run_stack_bytes);
}

// The program's strings (the last key and the poll results) are values in
// its own data and on its stack, so there is nothing more to lay out.
bool layOutStringSpace() { return true; }

// The environment's strings lie in their own segment, at most 32 KB, one
// after another, each ended by a NUL and the last followed by an empty one.
int32_t readEnvironmentEntry(uint16_t index, uint32_t from, char* text, uint16_t size) {
    const uint16_t segment = pc::peekWord(pc::programSegment(), environmentPointer);
    if (segment == 0) return -1;
    const auto byteAt = [segment](uint16_t at) { return at < environmentLimit ? pc::peekByte(segment, at) : 0; };
    EnvironmentPlace place = environmentPlace;
    if (place.index != index || place.from > from) place = {};
    for (; place.index < index; ++place.index, place.from = 0) {
        if (byteAt(place.at) == 0) return -1;
        while (byteAt(place.at) != 0) ++place.at;
        ++place.at;
    }
    if (place.from == 0 && byteAt(place.at) == 0) return -1;
    for (; place.from < from && byteAt(place.at) != 0; ++place.from) ++place.at;
    uint16_t count = 0;
    for (; count < size && byteAt(place.at) != 0; ++count, ++place.at) {
        text[count] = static_cast<char>(byteAt(place.at));
    }
    place.from += count;
    environmentPlace = place;
    return count;
}

// A busy loop of 200 times 1000 rounds; the empty asm keeps the compiler
// from removing it.
void pause() {
    for (uint16_t outer = 0; outer < 200; ++outer) {
        for (uint16_t inner = 0; inner < 1000; ++inner) asm volatile("" ::: "memory");
    }
}

// The program's segment and the offset of the place, found in the program's
// own code and stack. After a trap the walk starts from the interrupted
// frame, unless the trap interrupted the notice program itself or code that
// is not the program's (DOS, the BIOS), whose EBP means nothing here. With no
// call of the notice program found, as for a failure before it runs, the
// start of its code stands in.
CodeAddress failureLocation(uint16_t) {
    const uint16_t segment = pc::programSegment();
    const uint16_t noticeStart = runtime::offsetOf(__notice_code_start);
    const TrapOrigin& origin = state.trapOrigin;
    if (!origin.taken) {
        return {segment, noticeCallReturn(runtime::offsetOf(__builtin_frame_address(0)), noticeStart)};
    }
    if (inNoticeCode(origin.address)) return {segment, origin.address.offset};
    if (origin.address.segment != segment || origin.stackSegment != segment) return {segment, noticeStart};
    return {segment, noticeCallReturn(origin.framePointer, noticeStart)};
}

}  // namespace platform::machine
