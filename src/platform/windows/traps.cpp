/*
 * Routes arithmetic exceptions and device errors to the handlers held in three atomic slots. A
 * single vectored handler, registered by installEarlyHandler, classifies each exception raised on
 * the reporting thread and picks the slot by its kind. Critical errors need no exception:
 * raiseCriticalError calls the run-time handler directly, on the caller's thread.
 */
#include "platform/windows/traps.h"

#include <windows.h>

#include <atomic>
#include <optional>

#include "platform/windows/floating_point.h"

namespace platform::windows_host::traps {
namespace {

using machine::TrapEvent;
using machine::TrapHandler;
using machine::TrapKind;

std::atomic<TrapHandler> gEarly{nullptr};
std::atomic<TrapHandler> gRuntime{nullptr};
std::atomic<TrapHandler> gFloatingPoint{nullptr};
std::atomic<DWORD> gReportingThread{0};
PVOID gRegistration = nullptr;

struct Classified {
    TrapKind kind;
    bool floating;
};

// An SSE exception names its cause only in the status flags of MXCSR.
Classified classifySse(DWORD mxcsr) {
    constexpr DWORD kInvalid = 0x01, kDenormal = 0x02, kZeroDivide = 0x04, kOverflow = 0x08;
    // More than one flag may be set, so the order decides: 0x05 is a zero divide, 0x03 is invalid
    // because a denormal counts only without it, and no known flag also gives invalid.
    if ((mxcsr & kZeroDivide) != 0) return {TrapKind::FloatingZeroDivide, true};
    if ((mxcsr & kOverflow) != 0) return {TrapKind::FloatingOverflow, true};
    if ((mxcsr & kInvalid) == 0 && (mxcsr & kDenormal) != 0) return {TrapKind::FloatingDenormal, true};
    return {TrapKind::FloatingInvalid, true};
}

std::optional<Classified> classify(const EXCEPTION_POINTERS& info) {
    switch (info.ExceptionRecord->ExceptionCode) {
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return Classified{TrapKind::DivideError, false};
    case EXCEPTION_INT_OVERFLOW: return Classified{TrapKind::Overflow, false};
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return Classified{TrapKind::FloatingZeroDivide, true};
    case EXCEPTION_FLT_OVERFLOW: return Classified{TrapKind::FloatingOverflow, true};
    case EXCEPTION_FLT_DENORMAL_OPERAND: return Classified{TrapKind::FloatingDenormal, true};
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK: return Classified{TrapKind::FloatingInvalid, true};
    case STATUS_FLOAT_MULTIPLE_TRAPS:
    case STATUS_FLOAT_MULTIPLE_FAULTS: return classifySse(info.ContextRecord->MxCsr);
    default: return std::nullopt;
    }
}

LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
    // Tested before anything else, so a fault on another thread neither reaches a handler nor
    // changes the floating-point control.
    if (GetCurrentThreadId() != gReportingThread) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const std::optional<Classified> fault = classify(*info);
    if (!fault) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // The early handler stands in for the run-time one only for integer faults; a floating fault
    // without its own handler is passed on.
    TrapHandler handler = fault->floating ? gFloatingPoint.load() : gRuntime.load();
    if (!fault->floating && handler == nullptr) {
        handler = gEarly;
    }
    if (handler != nullptr) {
        floating_point::quiet();
        handler(TrapEvent{fault->kind, false, 0, false});
    }
    // Reached also when a handler returns: the fault is not resumed but left to the next exception
    // handler.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void installEarlyHandler(TrapHandler handler) {
    gReportingThread = GetCurrentThreadId();
    gEarly = handler;
    if (gRegistration == nullptr) {
        // Registered once, at the front of the list; a repeated call only replaces the thread and
        // the early handler.
        gRegistration = AddVectoredExceptionHandler(1, onException);
    }
}

void removeEarlyHandler() {
    if (gRegistration != nullptr) {
        // All exceptions arrive through this registration, so the other two handlers get none
        // after it, though raiseCriticalError still works.
        RemoveVectoredExceptionHandler(gRegistration);
        gRegistration = nullptr;
    }
    gEarly = nullptr;
}

void setRuntimeHandler(TrapHandler handler) { gRuntime = handler; }
void setFloatingPointHandler(TrapHandler handler) { gFloatingPoint = handler; }

void raiseCriticalError(uint8_t deviceError) {
    if (const TrapHandler handler = gRuntime) {
        handler(TrapEvent{TrapKind::CriticalError, false, deviceError, false});
    }
}

}  // namespace platform::windows_host::traps
