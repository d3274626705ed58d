#include "platform/linux/traps.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/linux/signals.h"
#include "platform/linux/teardown.h"

namespace platform::linux_host::traps {
namespace {

using machine::TrapEvent;
using machine::TrapHandler;
using machine::TrapKind;

std::atomic<TrapHandler> gEarly{nullptr};
std::atomic<TrapHandler> gRuntime{nullptr};
std::atomic<TrapHandler> gFloatingPoint{nullptr};
std::atomic<pid_t> gReportingThread{0};

pid_t currentThread() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

struct Classified {
    TrapKind kind;
    bool floating;
};

Classified classify(int code) {
    switch (code) {
        case FPE_INTOVF: return {TrapKind::Overflow, false};
        case FPE_FLTDIV: return {TrapKind::FloatingZeroDivide, true};
        case FPE_FLTOVF: return {TrapKind::FloatingOverflow, true};
        case FPE_FLTINV:
        case FPE_FLTSUB:
        case FPE_FLTUND:
        case FPE_FLTRES: return {TrapKind::FloatingInvalid, true};
        default: return {TrapKind::DivideError, false};
    }
}

// A fault of the processor, not a SIGFPE sent by a process (kill, sigqueue,
// tgkill give codes of 0 and below) or by the kernel for another cause.
bool isFault(const siginfo_t* info) {
    return info != nullptr && info->si_code > 0 && info->si_code < SI_KERNEL;
}

void onArithmeticFault(int, siginfo_t* info, void*) {
    if (isFault(info) && currentThread() == gReportingThread) {
        const Classified fault = classify(info->si_code);
        TrapHandler handler = fault.floating ? gFloatingPoint.load() : gRuntime.load();
        if (!fault.floating && handler == nullptr) {
            handler = gEarly;
        }
        if (handler != nullptr) {
            handler(TrapEvent{fault.kind, false, 0, false});
        }
    }
    // Nothing can report the fault (another thread's, or too early), or it
    // is none: the default action ends the process, with the terminal put
    // back first, and the keys read ahead with it.
    teardown::fromSignal();
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigaction(SIGFPE, &defaults, nullptr);
    raise(SIGFPE);
}

}  // namespace

void installEarlyHandler(TrapHandler handler) {
    gReportingThread = currentThread();
    gEarly = handler;
    signals::installArithmeticHandler(onArithmeticFault);
}

void removeEarlyHandler() {
    signals::restoreArithmeticHandler();
    gEarly = nullptr;
}

void setRuntimeHandler(TrapHandler handler) {
    gRuntime = handler;
}

void setFloatingPointHandler(TrapHandler handler) {
    gFloatingPoint = handler;
}

void raiseCriticalError(uint8_t deviceError) {
    if (const TrapHandler handler = gRuntime) {
        handler(TrapEvent{TrapKind::CriticalError, false, deviceError, false});
    }
}

}  // namespace platform::linux_host::traps
