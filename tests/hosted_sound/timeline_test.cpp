// The sound engine's timeline in virtual time: every time and device
// reading is given by the test, so each case runs in microseconds and
// says exactly where a tick, a change or a heard sample falls.
#include "platform/hosted_sound/timeline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::hosted_sound::DeviceReading;
using platform::hosted_sound::Snapshot;
using platform::hosted_sound::SpeakerState;
using platform::hosted_sound::Timeline;

constexpr int64_t kMs = 1000000;
constexpr int64_t kStart = 1000 * kMs;  // the virtual monotonic time at which the timeline begins

Timeline begun(uint32_t rate) {
    Timeline timeline;
    timeline.begin(rate, kStart);
    return timeline;
}

// Runs the schedule up to tick k (marking each as run) and returns its sample.
uint64_t sampleOfTick(Timeline& timeline, uint64_t k) {
    for (uint64_t i = 0; i < k; ++i) {
        timeline.markTick(timeline.passTick());
    }
    return timeline.nextTick();
}

TEST(Timeline, TicksLandOnTheirExactSamples) {
    // Expected samples: floor(k * rate * 2048 / 1193182), worked out apart
    // from the code; the cases past 1193182 ticks cross the schedule's wrap.
    struct Case {
        uint32_t rate;
        uint64_t k;
        uint64_t sample;
    };
    const Case cases[] = {
        {48000, 1, 82},
        {48000, 33, 2718},
        {48000, 99, 8156},
        {48000, 1193181, 98303917},
        {48000, 1193182, 98304000},
        {48000, 2386369, 196608411},
        {44100, 1, 75},
        {44100, 33, 2497},
        {44100, 99, 7493},
        {44100, 1193181, 90316724},
        {44100, 1193182, 90316800},
        {44100, 2386369, 180633978},
    };
    for (const Case& c : cases) {
        Timeline timeline = begun(c.rate);
        timeline.startTicks(2048);
        EXPECT_EQ(sampleOfTick(timeline, c.k), c.sample) << c.rate << " Hz, tick " << c.k;
    }
}

TEST(Timeline, ARestartedScheduleGoesOnAfterTheLatestTickAndWhatWasRendered) {
    Timeline timeline = begun(48000);
    timeline.startTicks(2048);
    EXPECT_EQ(timeline.nextTick(), 0u);
    timeline.markTick(timeline.passTick());
    timeline.startTicks(2048);
    EXPECT_EQ(timeline.nextTick(), 1u) << "the latest tick's sample is taken";

    std::vector<Snapshot> due;
    timeline.render(5000, due);
    timeline.startTicks(2048);
    EXPECT_EQ(timeline.nextTick(), 5000u) << "what was rendered is not ticked again";
    EXPECT_EQ(sampleOfTick(timeline, 33), 5000u + 2718);

    // A new reload takes effect from the tick that was due.
    timeline.changeReload(1024);
    const uint64_t due0 = timeline.nextTick();
    timeline.passTick();
    EXPECT_EQ(timeline.nextTick(), due0 + 41);  // floor(48000 * 1024 / 1193182)
}

TEST(Timeline, WhatIsRenderedForARangeCrossingAPitchAndAGateChange) {
    Timeline timeline = begun(48000);
    timeline.startTicks(2048);
    const SpeakerState note600{true, true, 1989};
    const SpeakerState note500{true, true, 2386};
    const SpeakerState off500{false, true, 2386};

    timeline.markTick(timeline.passTick());  // tick 0, sample 0
    timeline.record(note600);
    timeline.markTick(timeline.passTick());  // tick 1, sample 82: a pitch change, then the gate shut
    timeline.record(note500);
    timeline.record(off500);
    timeline.markTick(timeline.passTick());  // tick 2, sample 164: the gate opens again
    timeline.record(note500);

    std::vector<Snapshot> due;
    timeline.render(100, due);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].sample, 0u);
    EXPECT_EQ(due[0].state, note600);
    EXPECT_EQ(due[1].sample, 82u);
    EXPECT_EQ(due[1].state, off500) << "changes at one sample coalesce into the last";
    EXPECT_EQ(timeline.rendered(), 100u);

    due.clear();
    timeline.render(164, due);
    EXPECT_TRUE(due.empty()) << "a change at the range's end belongs to the next range";
    timeline.render(165, due);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].sample, 164u);
    EXPECT_EQ(due[0].state, note500);

    // A change with no tick of its own, behind what was rendered, is
    // stamped where the rendering stands: it cannot reach back.
    due.clear();
    timeline.record(off500);
    timeline.render(300, due);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].sample, 165u);
    EXPECT_FALSE(timeline.hasSnapshots());
}

TEST(Timeline, WhatIsHeardAfterADelayReading) {
    // 14400 samples (300 ms) rendered and written; read 50 ms after the
    // start, when the timeline has sample 14400 heard 250 ms later. A delay
    // of 12000 frames agrees with it; each case reads more or less.
    struct Case {
        const char* what;
        bool resync;
        long delay;
        int64_t readAgainAfterNs;  // a second, identical reading this much later; 0:
                                   // none
        int64_t shiftNs;           // how far sample 14400 moved later
    };
    const Case cases[] = {
        {"a reading that agrees", false, 12000, 0, 0},
        {"8 ms late: an eighth of it is followed", false, 12000 + 384, 0, kMs},
        {"8 ms early: likewise", false, 12000 - 384, 0, -kMs},
        {"40 ms late for a moment: noise", false, 12000 + 1920, 0, 0},
        {"40 ms late for 150 ms: the device's clock", false, 12000 + 1920, 150 * kMs, 40 * kMs},
        {"the first reading of a stream: taken as it is", true, 12000 + 1920, 0, 40 * kMs},
        {"nothing plays: no reading", true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Timeline timeline = begun(48000);
        timeline.deviceFound();
        std::vector<Snapshot> due;
        timeline.render(14400, due);
        const int64_t before = timeline.heardAt(14400);
        if (c.resync) {
            timeline.resyncClock();
        }
        const int64_t now = kStart + 50 * kMs;
        timeline.followDevice(DeviceReading{14400, c.delay, 0, 14400}, now);
        if (c.readAgainAfterNs != 0) {
            // The second reading is taken at a later time for the same
            // written sample, so it is later by as much as the first.
            const int64_t later = now + c.readAgainAfterNs;
            const long delay = c.delay - static_cast<long>(timeline.framesOf(c.readAgainAfterNs));
            timeline.followDevice(DeviceReading{14400, delay, 0, 14400}, later);
        }
        EXPECT_EQ(timeline.heardAt(14400) - before, c.shiftNs) << c.what;
    }
}

TEST(Timeline, TheMarksGrowByWhatTheDeviceHoldsBeyondItsBuffer) {
    Timeline timeline = begun(48000);
    EXPECT_EQ(timeline.lowFrames(), 0u) << "without a device nothing is rendered ahead";
    EXPECT_EQ(timeline.leadFrames(), 0u);
    timeline.deviceFound();
    EXPECT_EQ(timeline.lowFrames(), 4320u);   // 90 ms
    EXPECT_EQ(timeline.leadFrames(), 9600u);  // 200 ms

    // 2400 frames not yet heard, of which only 960 are in the stream's
    // buffer: a server's sink holds the other 1440.
    std::vector<Snapshot> due;
    timeline.render(4800, due);
    timeline.followDevice(DeviceReading{4800, 2400, 14400 - 960, 14400}, kStart + 50 * kMs);
    EXPECT_EQ(timeline.heldFrames(), 1440u);
    EXPECT_EQ(timeline.lowFrames(), 4320u + 1440u);
    EXPECT_EQ(timeline.leadFrames(), 9600u + 1440u);
    timeline.deviceLost();
    EXPECT_EQ(timeline.heldFrames(), 0u);
    EXPECT_EQ(timeline.leadFrames(), 0u);
}

TEST(Timeline, WhereTheRendererIsToReach) {
    Timeline timeline = begun(48000);
    timeline.startTicks(2048);
    timeline.markTick(timeline.passTick());
    timeline.markTick(timeline.passTick());  // the latest tick at sample 82
    const int64_t now = kStart + 10 * kMs;   // 480 samples heard
    const uint64_t open = UINT64_MAX;
    EXPECT_EQ(timeline.renderTarget(now, false, open), 480u) << "without a device: what is heard";
    EXPECT_EQ(timeline.renderTarget(kStart, true, open), 83u) << "a change at the latest tick: its own sample too";
    timeline.deviceFound();
    EXPECT_EQ(timeline.renderTarget(now, false, open), 480u + 9600u) << "with a device: the lead past what is heard";
    EXPECT_EQ(timeline.renderTarget(now, false, 6000), 6000u) << "the lead stops at the ceiling";
    EXPECT_EQ(timeline.renderTarget(now, false, 40), 82u) << "what a tick decided is rendered past it";
    std::vector<Snapshot> due;
    timeline.render(12000, due);
    EXPECT_EQ(timeline.renderTarget(now, false, open), 12000u) << "never back";
    EXPECT_EQ(timeline.refillAt(), kStart + timeline.nanosecondsFor(12000 - 4320));
}

TEST(Timeline, TheHorizonAWaiterMayRunTo) {
    Timeline timeline = begun(48000);
    timeline.startTicks(2048);
    // 250 ms past what is heard at the start: 12000 samples, which tick 145
    // (sample 11946) falls before and tick 146 (12028) after.
    int ticks = 0;
    while (timeline.tickWithinHorizon()) {
        timeline.markTick(timeline.passTick());
        ++ticks;
    }
    EXPECT_EQ(ticks, 146);
    timeline.extendHorizon(kStart + 100 * kMs);
    EXPECT_TRUE(timeline.tickWithinHorizon()) << "what is heard moved on";
    timeline.extendHorizon(kStart);
    EXPECT_TRUE(timeline.tickWithinHorizon()) << "extending never moves it back";
    timeline.setHorizon(kStart);
    EXPECT_FALSE(timeline.tickWithinHorizon()) << "set again after an idle player: from what is heard";

    // The queue of snapshots stops a waiter too, however far the horizon.
    Timeline queued = begun(48000);
    queued.startTicks(2048);
    queued.extendHorizon(kStart + 60000 * kMs);
    for (size_t i = 0; i < platform::hosted_sound::kRunAheadLimit; ++i) {
        ASSERT_TRUE(queued.tickWithinHorizon()) << i;
        queued.markTick(queued.passTick());
        queued.record(SpeakerState{i % 2 == 0, true, 1989});
    }
    EXPECT_TRUE(queued.tickBeforeHorizon());
    EXPECT_FALSE(queued.tickWithinHorizon());
}

TEST(Timeline, ATimelineThatRanDryGoesOnFromWhereItStood) {
    Timeline timeline = begun(48000);
    std::vector<Snapshot> due;
    timeline.render(4800, due);  // heard up to kStart + 100 ms
    EXPECT_FALSE(timeline.ranDry(kStart + 300 * kMs));
    const int64_t resumed = kStart + 5000 * kMs;  // the process was stopped for seconds
    EXPECT_TRUE(timeline.ranDry(resumed));
    timeline.restart(resumed + 20 * kMs, resumed);
    EXPECT_EQ(timeline.heardAt(4800), resumed + 20 * kMs);
    EXPECT_FALSE(timeline.ranDry(resumed));
    EXPECT_EQ(timeline.heardBy(resumed + 20 * kMs), 4800u) << "the next sample rendered is heard at the restart";
}

}  // namespace
