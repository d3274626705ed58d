// The chime's cadence on the simulated timer, and what `sound` makes of its
// arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim_fixtures.h"
#include "sound/sound_output.h"

using namespace fixtures;

namespace {

std::vector<uint16_t> divisors(const std::vector<sim::Note>& notes) {
    std::vector<uint16_t> result;
    for (const sim::Note& note : notes) result.push_back(note.divisor);
    return result;
}

TEST(Chime, NotesFollowBackToBackAndEachPollFallsInTheLastTickOfA600HzNote) {
    sim::Config config = console();
    // One pass is three notes of 33 ticks, 99 in all. The key arrives at tick 400 and is first
    // seen by the poll at tick 429, which leaves several whole passes to check.
    config.keys = {{timeOfTick(config, 400), enterKey}};
    sim::Machine pc(config);
    ASSERT_EQ(pc.run(), 0);

    const std::vector<sim::Note> notes = pc.notesHeard();
    ASSERT_GE(notes.size(), 12u);
    EXPECT_EQ(notes.front().startTick, 1u);
    EXPECT_EQ(notes.front().startTime, config.firstInterrupt);
    // Stops before the last note, which the ending cuts to 32 ticks.
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
        const uint16_t expected[] = {divisor600, divisor500, divisor700};
        EXPECT_EQ(notes[i].divisor, expected[i % 3]) << "note " << i;
        EXPECT_EQ(notes[i].lengthInTicks(), 33u) << "note " << i;
        EXPECT_EQ(notes[i].endTime - notes[i].startTime, 33 * sim::playerTickPeriods);
        EXPECT_EQ(notes[i + 1].startTime, notes[i].endTime) << "a gap after note " << i;
    }
    // The first poll comes before any sound, the others 99 ticks apart, each
    // after the 32nd tick of a 600 Hz note.
    const std::vector<uint64_t> polls = pc.pollTicks();
    ASSERT_GE(polls.size(), 4u);
    EXPECT_EQ(polls[0], 0u);
    for (size_t i = 1; i < polls.size(); ++i) EXPECT_EQ(polls[i], 33 + 99 * (i - 1));
}

TEST(Chime, AnOrdinaryKeyLetsThePassFinishAndCutsTheLast600HzNoteInItsLastTick) {
    sim::Config config = console();
    // The poll at tick 33 has already gone by, so the one at tick 132 finds the key. The 500, 700
    // and 600 Hz notes that complete the pass still follow; the last begins at tick 199 and is cut
    // at tick 231, hence seven notes.
    config.keys = {{timeOfTick(config, 40), enterKey}};  // during the first pass's 500 Hz note
    sim::Machine pc(config);
    ASSERT_EQ(pc.run(), 0);

    const std::vector<sim::Note> notes = pc.notesHeard();
    EXPECT_EQ(divisors(notes), (std::vector<uint16_t>{divisor600, divisor500, divisor700,
                                                      divisor600, divisor500, divisor700,
                                                      divisor600}));
    EXPECT_EQ(notes.back().lengthInTicks(), 32u);
    EXPECT_EQ(notes.back().endTime, pc.now());
    EXPECT_FALSE(pc.speakerOn());
}

TEST(Chime, KeysTypedAheadEndTheRunBeforeOrAfterOneNote) {
    struct Case {
        uint16_t key;
        std::vector<uint16_t> heard;
    };
    // Both keys are in the buffer when the first poll is made at tick 0. Enter still lets the
    // opening 600 Hz note sound, while space ends the run before any note.
    const Case cases[] = {
        {enterKey, {divisor600}},
        {spaceKey, {}},
    };
    for (const Case& c : cases) {
        sim::Config config = console();
        config.keys = {{0, c.key}};
        sim::Machine pc(config);
        ASSERT_EQ(pc.run(), 0);
        const auto notes = pc.notesHeard();
        EXPECT_EQ(divisors(notes), c.heard);
        if (!notes.empty()) {
            EXPECT_EQ(notes[0].lengthInTicks(), 32u);
        }
    }
}

// The ending follows the maker's line at once, before the 500 Hz note that
// the next tick would begin.
TEST(Chime, SpaceDuringTheChimeEndsItInTheLastTickOfA600HzNote) {
    sim::Config config = console();
    // Tick 120 lies in the second 600 Hz note, which begins at tick 100. The poll at tick 132 sees
    // the key, so that fourth note lasts 32 ticks.
    config.keys = {{timeOfTick(config, 120), spaceKey}};
    sim::Machine pc(config);
    ASSERT_EQ(pc.run(), 0);
    const auto notes = pc.notesHeard();
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes.back().divisor, divisor600);
    EXPECT_EQ(notes.back().lengthInTicks(), 32u);
    // The cursor starts in row 10 and the box has four lines, so the maker's line falls in row 14.
    EXPECT_EQ(pc.rowText(14).substr(0, 33), makerLine);
}

TEST(Chime, TheTimerIsHookedAtTheFirstNoteAndGivenBackAtTheEnd) {
    sim::Config config = console();
    config.keys = {{timeOfTick(config, 400), enterKey}};
    sim::Machine pc(config);
    ASSERT_EQ(pc.run(), 0);
    const auto names = pc.eventNames();
    auto count = [&](const std::string& name) { return std::count(names.begin(), names.end(), name); };
    EXPECT_EQ(count("hook timer"), 1);
    // A reload of 2048 gives 32 interrupts in the 65536 periods of an ordinary clock tick, hence
    // the division by 32 below.
    EXPECT_EQ(count("timer reload 2048"), 1);
    EXPECT_FALSE(pc.timerHooked());
    EXPECT_EQ(pc.timerReload(), 65536u);
    EXPECT_FALSE(pc.speakerOn());
    EXPECT_FALSE(pc.queueBlockHeld());
    // The platform's own handler keeps one tick in 32 while notes follow.
    EXPECT_EQ(pc.passedOnTicks(), pc.playerTicks() / 32);
}

// Runs `body` between start-up and the ordinary ending.
struct SoundRun {
    int exitCode;
    std::string output;
    std::vector<sim::Note> notes;
    // Player ticks run when the first trap or exit was recorded; for a run without a trap this is
    // the count at the exit.
    uint64_t ticksBeforeFailure;
};

SoundRun runSound(const std::function<void()>& body) {
    sim::Config config = console();
    config.keys = {{10 * sim::clockRate, enterKey}};  // for the closing prompt
    // The longest note has 65535 ticks of 2048 periods, about 112 seconds of virtual time, which
    // the default limit of 60 seconds would stop.
    config.timeLimit = 200 * sim::clockRate;           // room for the longest note
    sim::Machine pc(config);
    const int code = pc.runWith(body);
    uint64_t ticks = 0;
    // Only the first match counts: a failing run also records its exit, but later, once the key at
    // 10 seconds has answered the prompt.
    for (const sim::Event& event : pc.events()) {
        if (event.what == "trap" || event.what.rfind("exit", 0) == 0) {
            ticks = event.playerTicks;
            break;
        }
    }
    return {code, pc.standardOutput(), pc.notesHeard(), ticks};
}

std::string reportOf(const std::string& message, uint16_t offset = 0) {
    char location[16];
    std::snprintf(location, sizeof location, "1000:%04X", offset);
    return "\r\n" + message + " in module PLIX     at address " + location +
           "\r\n\r\nHit any key to return to system\r\n";
}

TEST(SoundArguments, DurationsBecomeWholePlayerTicks) {
    struct Case {
        float duration;
        uint64_t ticks;
    };
    const Case cases[] = {{1.0f, 33}, {0.5f, 16}, {2.0f, 66}, {0.75f, 24},
                          {65535.4f, 65535}, {0.03f, 0 /* count 1: one tick */}};
    for (const Case& c : cases) {
        const SoundRun run = runSound([&] {
            SoundOutput::sound(600, c.duration);
            // A call made with two notes outstanding waits for the last tick of the older one. The
            // third call therefore returns while the measured note still sounds, and the fourth
            // only after it has run its full length; without it the ending would cut the note one
            // tick short. Frequency 0 is accepted and needs no audible pitch here.
            SoundOutput::sound(0, 1.0f);
            SoundOutput::sound(0, 1.0f);
            SoundOutput::sound(0, 1.0f);
        });
        ASSERT_FALSE(run.notes.empty()) << c.duration;
        const uint64_t expected = c.ticks == 0 ? 1 : c.ticks;
        EXPECT_EQ(run.notes[0].lengthInTicks(), expected) << c.duration;
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST(SoundArguments, TinyDurationsDoNothingAndZeroStopsThePlayer) {
    // Count 0: no note, no wait, nothing silenced.
    const SoundRun nothing = runSound([] {
        SoundOutput::sound(600, 1.0f);
        // The two tiny calls must leave no trace. The last call then waits for the final tick of
        // the 500 Hz note, where the ending cuts it, so the 700 Hz note is never heard.
        SoundOutput::sound(600, 0.01f);
        SoundOutput::sound(600, 1e-30f);
        SoundOutput::sound(500, 1.0f);
        SoundOutput::sound(700, 1.0f);
        SoundOutput::sound(600, 1.0f);
    });
    EXPECT_EQ(divisors(nothing.notes), (std::vector<uint16_t>{divisor600, divisor500}));
    EXPECT_EQ(nothing.notes[0].lengthInTicks(), 33u);

    // Zero, and subnormals below 2^-133, stop at once; the frequency is never looked at.
    for (float zero : {0.0f, std::numeric_limits<float>::denorm_min()}) {
        const SoundRun stopped = runSound([&] {
            SoundOutput::sound(600, 1.0f);
            SoundOutput::sound(500, 1.0f);
            SoundOutput::sound(700, 1.0f);
            // A frequency of 5 Hz would fail if it were checked, so the empty output shows that it
            // is not. The call before it returned at tick 33, hence one note of 32 ticks.
            SoundOutput::sound(5, zero);
            EXPECT_EQ(SoundOutput::playerState().running, 0);
            EXPECT_EQ(SoundOutput::playerState().waitingNotes, 0);
        });
        EXPECT_EQ(stopped.output, "");
        ASSERT_EQ(stopped.notes.size(), 1u);
        EXPECT_EQ(stopped.notes[0].lengthInTicks(), 32u);
    }
}

TEST(SoundArguments, BadDurationsFailAtOnceWithTheirError) {
    struct Case {
        float duration;
        const char* message;
        int exitCode;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The sign is looked at first: negative zero and a negative NaN are illegal calls, though
    // plain zero is accepted and a positive NaN overflows. 65535.5 is refused where 65535.4 still
    // gives 65535, the most 16 bits can hold. From 2147483648, which is 2^31, the error becomes an
    // overflow.
    const Case cases[] = {
        {-1.0f, "Illegal function call", 5},
        {-0.0f, "Illegal function call", 5},
        {65535.5f, "Illegal function call", 5},
        {70000.0f, "Illegal function call", 5},
        {2147483648.0f, "Overflow", 6},
        {infinity, "Overflow", 6},
        {std::numeric_limits<float>::quiet_NaN(), "Overflow", 6},
        {-std::numeric_limits<float>::quiet_NaN(), "Illegal function call", 5},
    };
    for (const Case& c : cases) {
        const SoundRun run = runSound([&] {
            SoundOutput::sound(600, 1.0f);
            SoundOutput::sound(500, 1.0f);
            SoundOutput::sound(700, c.duration);
        });
        EXPECT_EQ(run.output, reportOf(c.message)) << c.duration;
        // With a good duration this third call would have waited until tick 33.
        EXPECT_EQ(run.ticksBeforeFailure, 0u) << "no wait before the check";
        EXPECT_EQ(run.exitCode, c.exitCode) << c.duration;
    }
}

TEST(SoundArguments, FrequenciesOutOfRangeFailOnlyAfterTheWait) {
    struct Case {
        int16_t frequency;
        // Empty for a frequency that must be refused. The lowest one accepted is 37.
        std::optional<uint16_t> divisor;
    };
    // Divisors are 1193180 / frequency: for 41, 121 and 1903 Hz one less
    // than the timer clock's 1193182 would give.
    const Case cases[] = {{37, 32248}, {32767, 36}, {0, 18}, {600, 1988},
                          {41, 29101}, {121, 9860}, {1903, 626},
                          {36, std::nullopt}, {1, std::nullopt}, {-1, std::nullopt},
                          {-32768, std::nullopt}};
    for (const Case& c : cases) {
        const SoundRun run = runSound([&] {
            // Five calls are needed to hear the third note: the fifth returns only in that note's
            // last tick, so its divisor is in the log before the ending silences the player.
            SoundOutput::sound(600, 1.0f);
            SoundOutput::sound(500, 1.0f);
            SoundOutput::sound(c.frequency, 1.0f);
            SoundOutput::sound(700, 1.0f);
            SoundOutput::sound(700, 1.0f);
        });
        if (c.divisor) {
            EXPECT_EQ(run.output, "");
            ASSERT_GE(run.notes.size(), 3u);
            EXPECT_EQ(run.notes[2].divisor, *c.divisor);
        } else {
            EXPECT_EQ(run.output, reportOf("Illegal function call")) << c.frequency;
            EXPECT_EQ(run.exitCode, 5) << c.frequency;
            // The third call waited for the 600 Hz note's last tick; what was
            // queued goes on until the ending silences it.
            EXPECT_EQ(run.ticksBeforeFailure, 33u) << c.frequency;
            EXPECT_EQ(divisors(run.notes), (std::vector<uint16_t>{divisor600}));
        }
    }
}

TEST(SoundArguments, APlayerThatRanDryStartsAfresh) {
    // No key is scheduled: the ordinary ending does not wait for one.
    sim::Machine pc(console());
    ASSERT_EQ(pc.runWith([&] {
        SoundOutput::sound(600, 1.0f);
        // Wait past the end of the note with the player idle.
        SoundOutput::waitUntilIdle();
        EXPECT_FALSE(pc.timerHooked());
        EXPECT_EQ(pc.timerReload(), 65536u);
        // The count of outstanding notes starts again from nothing, so the third of these calls
        // waits for the 500 Hz note and the ending then cuts it. The 700 Hz note never begins.
        SoundOutput::sound(500, 1.0f);
        SoundOutput::sound(700, 1.0f);
        SoundOutput::sound(600, 1.0f);
    }), 0);
    const auto notes = pc.notesHeard();
    ASSERT_EQ(notes.size(), 2u);
    // Not cut to 32 ticks, because waiting for idle lets the last tick run out.
    EXPECT_EQ(notes[0].lengthInTicks(), 33u);
    // The tick that ended the note stopped the player; the next note begins
    // at the first interrupt after the player starts again.
    EXPECT_EQ(notes[1].startTick, notes[0].endTick + 1);
    EXPECT_EQ(notes[1].startTime - notes[0].endTime, sim::playerTickPeriods);
}

TEST(SoundQueueRing, HoldsThirtyEightNotesAndKeepsTheirOrderAcrossTheRingsEnd) {
    uint8_t block[256] = {};
    SoundQueue queue;
    queue.attach(block);
    uint16_t appended = 0;
    // Entry n has length n + 1 and divisor 1000 + n, so a lost or swapped record shows at once. A
    // refused append ends the loop uncounted, and the same entry is offered again in the first
    // round below.
    while (queue.append({static_cast<uint16_t>(appended + 1), static_cast<uint16_t>(1000 + appended)})) {
        ++appended;
    }
    // A record takes five bytes, so 38 of them fill 190 of the 192 and a 39th has no room.
    EXPECT_EQ(appended, 38);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(block[3], 1000 & 0xFF);
    EXPECT_EQ(block[4], 1000 >> 8);
    // Take and append in turn so records wrap around the 192-byte ring.
    uint16_t next = 0;
    // With the first 38, the rounds append 138 records or 690 bytes, more than three times round
    // the ring. Each take must come first, as the ring is full.
    for (int round = 0; round < 100; ++round) {
        const SoundEntry entry = queue.take();
        EXPECT_EQ(entry.length, next + 1);
        EXPECT_EQ(entry.divisor, 1000 + next);
        ++next;
        EXPECT_TRUE(queue.append({static_cast<uint16_t>(appended + 1), static_cast<uint16_t>(1000 + appended)}));
        ++appended;
    }
}

}  // namespace
