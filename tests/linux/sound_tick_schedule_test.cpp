#include <gtest/gtest.h>

#include "platform/hosted_sound/tick_schedule.h"

namespace {

using platform::hosted_sound::nanosecondsOf;
using platform::hosted_sound::TickSchedule;

__extension__ using Wide = unsigned __int128;

TEST(SoundTickSchedule, PutsTickKOnTheExactSampleForEver) {
    struct Case {
        uint32_t rate;
        uint32_t reload;
        uint64_t origin;
    };
    const Case cases[] = {{48000, 2048, 0}, {44100, 2048, 12345}, {96000, 65536, 7}, {8000, 1, 0}};
    for (const Case& c : cases) {
        TickSchedule schedule;
        schedule.start(c.origin, c.reload);
        schedule.setRate(c.rate);
        // Past two of the internal restarts at 1193182 ticks.
        const uint64_t ticks = 2 * TickSchedule::kTimerClock + 1000;
        uint64_t previous = schedule.next();
        for (uint64_t k = 0; k < ticks; ++k) {
            const uint64_t expected = c.origin + static_cast<uint64_t>(Wide{k} * c.rate * c.reload / 1193182);
            ASSERT_EQ(schedule.next(), expected) << "tick " << k << " rate " << c.rate;
            ASSERT_GE(schedule.next(), previous);
            previous = schedule.next();
            schedule.advance();
        }
    }
}

TEST(SoundTickSchedule, PlayerTicksComeEveryTwoThousandFortyEighthOfTheTimerClock) {
    TickSchedule schedule;
    schedule.start(0, 2048);
    schedule.setRate(48000);
    // 1193182 player ticks are 2048 seconds: exactly 2048 * 48000 samples.
    for (uint64_t k = 0; k < TickSchedule::kTimerClock; ++k) {
        const uint64_t before = schedule.next();
        schedule.advance();
        const uint64_t gap = schedule.next() - before;
        ASSERT_TRUE(gap == 82 || gap == 83) << k;  // 48000 * 2048 / 1193182 = 82.39
    }
    EXPECT_EQ(schedule.next(), uint64_t{2048} * 48000);
    // A 33-tick note is 33 ticks long to the sample wherever it starts.
    EXPECT_EQ(TickSchedule::offsetOf(33, 48000, 2048), 2718u);
}

TEST(SoundTickSchedule, ANewReloadCountsFromTheTickThatWasDue) {
    TickSchedule schedule;
    schedule.start(100, 0);  // 0 stands for 65536
    schedule.setRate(48000);
    EXPECT_EQ(schedule.reload(), 65536u);
    schedule.advance();
    EXPECT_EQ(schedule.next(), 100u + 48000u * 65536u / 1193182u);
    schedule.start(schedule.next(), 2048);
    const uint64_t from = schedule.next();
    schedule.advance();
    EXPECT_EQ(schedule.next(), from + 82);
}

TEST(SoundTickSchedule, ConvertsSamplesToNanosecondsExactly) {
    for (uint32_t rate : {48000u, 44100u, 192000u}) {
        for (uint64_t samples : {uint64_t{0}, uint64_t{1}, uint64_t{rate - 1}, uint64_t{rate} * 86400 * 365 + 17}) {
            const uint64_t expected = static_cast<uint64_t>(Wide{samples} * 1000000000u / rate);
            EXPECT_EQ(static_cast<uint64_t>(nanosecondsOf(samples, rate)), expected);
        }
    }
}

}  // namespace
