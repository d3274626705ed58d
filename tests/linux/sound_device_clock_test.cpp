#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/hosted_sound/device_clock.h"

namespace {

using platform::hosted_sound::DeviceClock;

constexpr int64_t kMs = 1000000;

struct Reading {
    int64_t atMs;     // when it is read
    int64_t deviceNs; // where the device's clock reads, from where the timeline began
};

struct Path {
    int64_t end = 0;       // where the timeline ends up
    int64_t farthest = 0;  // the farthest it went from where it began
};

Path followed(DeviceClock& clock, const std::vector<Reading>& readings) {
    Path path;
    for (const Reading& r : readings) {
        path.end += clock.follow(r.deviceNs - path.end, 1000 * kMs + r.atMs * kMs);
        if (std::abs(path.end) > std::abs(path.farthest)) {
            path.farthest = path.end;
        }
    }
    return path;
}

TEST(SoundDeviceClock, FollowsSmallDifferencesByAnEighth) {
    DeviceClock clock;
    EXPECT_EQ(clock.follow(8 * kMs, kMs), kMs);
    EXPECT_EQ(clock.follow(-16 * kMs, 2 * kMs), -2 * kMs);
}

// A sound server's graph that changes its quantum makes its delay read
// about 32 ms short for a cycle or two: the timeline must not follow, or
// the renderer runs past the ticks the flow decided and the player, left
// without notes, starts again off the cadence.
TEST(SoundDeviceClock, AJumpForAMomentLeavesTheTimelineWhereItWas) {
    struct Case {
        const char* what;
        std::vector<Reading> readings;
    };
    const Case cases[] = {
        {"one reading", {{0, 0}, {20, -31700 * 1000}, {40, 0}}},
        {"two readings in a row", {{0, 0}, {20, -31700 * 1000}, {35, -31700 * 1000}, {55, 0}}},
        {"far on both sides in turn", {{0, 25 * kMs}, {60, -25 * kMs}, {120, 25 * kMs}, {180, -25 * kMs}, {240, 0}}},
    };
    for (const Case& c : cases) {
        DeviceClock clock;
        const Path path = followed(clock, c.readings);
        EXPECT_EQ(path.farthest, 0) << c.what;
        EXPECT_EQ(path.end, 0) << c.what;
    }
}

TEST(SoundDeviceClock, AClockThatStaysFarOffIsTakenAsItIs) {
    DeviceClock clock;
    std::vector<Reading> readings;
    for (int64_t at = 0; at < DeviceClock::kFarForNs / kMs; at += 40) {
        readings.push_back({at, 30 * kMs});
    }
    EXPECT_EQ(followed(clock, readings).end, 0) << "not yet";
    DeviceClock again;
    readings.push_back({DeviceClock::kFarForNs / kMs, 30 * kMs});
    EXPECT_EQ(followed(again, readings).end, 30 * kMs);
}

TEST(SoundDeviceClock, AResyncTakesTheNextReadingAsItIsAndOnlyThat) {
    DeviceClock clock;
    clock.resync();
    EXPECT_EQ(clock.follow(3 * kMs, kMs), 3 * kMs);
    EXPECT_EQ(clock.follow(8 * kMs, 2 * kMs), kMs);
    clock.resync();
    EXPECT_EQ(clock.follow(-90 * kMs, 3 * kMs), -90 * kMs);
    EXPECT_EQ(clock.follow(-90 * kMs, 4 * kMs), 0);
}

}  // namespace
