/*
 * Gives the sound engine a wake and a timed wait, and passes the engine's own controls to the
 * console side. Both hooks share one event and one timer, which soundHost opens before it hands
 * the hooks out. The wait tells its caller whether the deadline or a wake ended it.
 */
#include "platform/windows/sound_host.h"

#include <windows.h>

#include <chrono>

namespace platform::windows_host {
namespace {

// Windows 10 1803's CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, which mingw-w64's
// headers do not have.
constexpr DWORD kHighResolutionTimer = 0x00000002;

HANDLE gWake = nullptr;
HANDLE gTimer = nullptr;

// The engine's deadlines are on std::chrono::steady_clock, in nanoseconds.
int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void openHandles() {
    if (gWake == nullptr) {
        // Auto-reset: a wake given while nobody waits is kept, and the wait that takes it clears
        // it.
        gWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        gTimer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
        // Before Windows 10 1803 there is no high-resolution timer.
        if (gTimer == nullptr) {
            gTimer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
    }
}

void wake() {
    SetEvent(gWake);
}

bool waitForWake(int64_t deadline) {
    // Deadline 0 means none, so only a wake ends this wait.
    if (deadline == 0) {
        return WaitForSingleObject(gWake, INFINITE) != WAIT_OBJECT_0;
    }
    const int64_t left = deadline - steadyNowNs();
    if (left <= 0) {
        return true;
    }
    // A relative due time, negative, in 100 ns units.
    LARGE_INTEGER due;
    // Rounded up, so the timer is not set short: 150 ns left gives -249 / 100 = -2, or 200 ns.
    due.QuadPart = -(left + 99) / 100;
    SetWaitableTimer(gTimer, &due, 0, nullptr, nullptr, FALSE);
    const HANDLE both[2] = {gWake, gTimer};
    // With both signalled the lower index is reported, so a wake wins over the deadline.
    return WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0;
}

}  // namespace

hosted_sound::HostHooks soundHost() {
    openHandles();
    hosted_sound::HostHooks hooks;
    if (gWake != nullptr && gTimer != nullptr) {
        hooks.wake = wake;
        hooks.waitForWake = waitForWake;
    }
    return hooks;
}

SoundHooks soundSide() {
    SoundHooks hooks;
    hooks.stop = hosted_sound::stop;
    hooks.silence = hosted_sound::silenceFromSignal;
    hooks.catchUp = hosted_sound::catchUp;
    return hooks;
}

}  // namespace platform::windows_host
