// The wait that the sound engine's tick thread makes on Windows: to an
// absolute deadline on the steady clock, or until another thread wakes it.
#include "platform/windows/sound_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The deadlines given to waitForWake are on this scale: nanoseconds since the steady clock's
// epoch.
int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady_clock::now().time_since_epoch())
        .count();
}

TEST(SoundHost, AWaitEndsAtItsDeadlineNotBefore) {
    const auto hooks = platform::windows_host::soundHost();
    ASSERT_NE(hooks.waitForWake, nullptr);
    for (const int64_t ahead : {int64_t{2'000'000}, int64_t{20'000'000}}) {
        const int64_t deadline = nowNs() + ahead;
        // True means that the deadline ended the wait, false that a wake did.
        EXPECT_TRUE(hooks.waitForWake(deadline));
        const int64_t late = nowNs() - deadline;
        EXPECT_GE(late, 0);
        // The upper bound is loose, to allow for the scheduler; the lower bound above is exact.
        EXPECT_LT(late, 50'000'000) << "a wait of " << ahead / 1'000'000 << " ms";
    }
    EXPECT_TRUE(hooks.waitForWake(nowNs() - 1)) << "a deadline already past";
}

TEST(SoundHost, AWakeEndsTheWaitAndIsNotLostWhenItComesFirst) {
    const auto hooks = platform::windows_host::soundHost();
    ASSERT_NE(hooks.wake, nullptr);
    std::thread waker([&] {
        std::this_thread::sleep_for(milliseconds(20));
        hooks.wake();
    });
    const int64_t started = nowNs();
    EXPECT_FALSE(hooks.waitForWake(started + 5'000'000'000));
    // Well short of the 5 seconds of the deadline, so the wake after 20 ms must have ended the
    // wait.
    EXPECT_LT(nowNs() - started, 2'000'000'000);
    waker.join();

    hooks.wake();
    // A deadline of 0 means none, so a lost wake would leave the test waiting here.
    EXPECT_FALSE(hooks.waitForWake(0)) << "woken before it waited, with no deadline";
}

}  // namespace
