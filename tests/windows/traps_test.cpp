// The processor's arithmetic exceptions on the thread that runs the
// services, as the trap events of the run.
#include "platform/windows/traps.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "platform/windows/floating_point.h"

namespace {

using platform::machine::TrapEvent;
using platform::machine::TrapKind;
namespace traps = platform::windows_host::traps;
namespace floating_point = platform::windows_host::floating_point;

// Written on the faulting thread and read on the test's; -1 stands for no trap.
std::atomic<int> gKind{-1};
std::atomic<bool> gFloating{false};

// A trap handler never returns to the faulting code: here it ends the
// faulting thread.
void recordAndEndThread(const TrapEvent& event) {
    gKind = static_cast<int>(event.kind);
    // Exit code 0 marks a trapped fault; the thread bodies return 1 when they run on past it.
    ExitThread(0);
}

// Volatile, so that the compiler cannot work out the operations below in advance and the fault
// happens at run time.
volatile int gZero = 0;
volatile double gZeroDouble = 0.0;
volatile double gHuge = 1e308;

DWORD WINAPI divideByZero(void*) {
    traps::installEarlyHandler(recordAndEndThread);
    volatile int quotient = 100 / gZero;
    (void)quotient;
    return 1;
}

DWORD WINAPI floatingFault(void* which) {
    traps::installEarlyHandler(recordAndEndThread);
    // Both handlers are in place before floating_point::install() and the operation that faults.
    traps::setFloatingPointHandler(recordAndEndThread);
    floating_point::install();
    // The argument is just a switch: non-null divides by zero, null squares 1e308, which is beyond
    // the largest double, about 1.8e308.
    volatile double result = which != nullptr ? 1.0 / gZeroDouble : gHuge * gHuge;
    (void)result;
    return 1;
}

int faultOnThread(LPTHREAD_START_ROUTINE body, void* argument) {
    // Cleared so that the kind from an earlier fault cannot pass for this one's.
    gKind = -1;
    const HANDLE thread = CreateThread(nullptr, 0, body, argument, 0, nullptr);
    WaitForSingleObject(thread, 10000);
    // Neither 0 nor 1, so a failed query does not look like a trapped fault.
    DWORD status = 99;
    GetExitCodeThread(thread, &status);
    CloseHandle(thread);
    traps::removeEarlyHandler();
    traps::setFloatingPointHandler(nullptr);
    EXPECT_EQ(status, 0u) << "the fault was not trapped";
    return gKind;
}

TEST(Traps, ADivideErrorReachesTheEarlyHandler) {
    EXPECT_EQ(faultOnThread(divideByZero, nullptr), static_cast<int>(TrapKind::DivideError));
}

TEST(Traps, FloatingPointFaultsAreTrappedByKind) {
    int marker = 0;
    EXPECT_EQ(faultOnThread(floatingFault, &marker), static_cast<int>(TrapKind::FloatingZeroDivide));
    EXPECT_EQ(faultOnThread(floatingFault, nullptr), static_cast<int>(TrapKind::FloatingOverflow));
}

}  // namespace
