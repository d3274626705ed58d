// The hosted sound engine on a scripted device: the faults that real sound
// servers show, each while the chime plays, judged by what a listener
// hears. The chime is the notice's: a key poll, then three notes of 33
// ticks, a pass after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "context_switches.h"
#include "heard_notes.h"
#include "platform/hosted_sound/sound_control.h"
#include "platform/hosted_sound/tick_schedule.h"
#include "platform/timer.h"
#include "scripted_device.h"
#include "sound/sound_output.h"

namespace {

namespace sound = platform::hosted_sound;
using sound::TickSchedule;

constexpr uint32_t kRate = ScriptedDevice::kRate;
constexpr int kChimeHz[3] = {600, 500, 700};
const size_t kNoteFrames = TickSchedule::offsetOf(33, kRate, 2048);  // 2718.8 samples
constexpr size_t kBoundaryFrames = 60;  // a note boundary read to within a half-period
constexpr double kPassMs = 99 * 2048 * 1000.0 / 1193182;

std::atomic<int> bells{0};
std::vector<int64_t> bellTimes;  // steady-clock ns; rung from one thread at a time

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How late the flow of the next pass comes back from its poll, as on a
// loaded machine whose scheduler runs it late (nanoseconds; 0: on time).
std::atomic<int64_t> lateBackNs{0};

// The flow's own wake-ups in its polls, and the polls.
unsigned long long pollWakeUps = 0;
unsigned long long polls = 0;

// One pass: its poll, then its notes. Returns when the poll came back, the
// moment a key would be read.
std::chrono::steady_clock::time_point chimePass() {
    const unsigned long long before = threadWakeUps();
    sound::catchUp();
    const auto back = std::chrono::steady_clock::now();
    pollWakeUps += threadWakeUps() - before;
    ++polls;
    if (const int64_t late = lateBackNs.exchange(0); late > 0) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(late));
    }
    for (int hz : kChimeHz) {
        SoundOutput::sound(static_cast<int16_t>(hz), 1.0f);
    }
    return back;
}

// A fault, or its end, applied at the start of a pass.
struct Step {
    int pass;
    std::function<void()> apply;
};

struct Heard {
    std::vector<HeardNote> notes;
    sound::Figures figures;
    double wakeUpsPerSecond = 0;
    std::vector<double> pollsBackMs;  // when each pass's poll came back
};

double msSince(std::chrono::steady_clock::time_point start,
               std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now()) {
    return std::chrono::duration<double, std::milli>(at - start).count();
}

// `passes` passes, and more until `minMs` have passed.
Heard runChime(ScriptedDevice& device, int passes, const std::vector<Step>& steps, double minMs = 0) {
    Heard run;
    const auto start = std::chrono::steady_clock::now();
    const ContextSwitches before = contextSwitches();
    for (int p = 0; p < passes || msSince(start) < minMs; ++p) {
        for (const Step& step : steps) {
            if (step.pass == p) {
                step.apply();
            }
        }
        run.pollsBackMs.push_back(msSince(start, chimePass()));
    }
    const double elapsedMs = msSince(start);
    run.wakeUpsPerSecond = static_cast<double>(contextSwitches().voluntary - before.voluntary) * 1000.0 / elapsedMs;
    run.figures = sound::figures();
    SoundOutput::resetPlayer();
    sound::stop();
    run.notes = heardNotes(device.heard(), kRate);
    return run;
}

// From the note at `from` on, but the last one (which the ending cuts), the
// chime as it must be heard: whole notes, back to back, in their order.
void expectWholeChime(const std::vector<HeardNote>& notes, size_t from) {
    ASSERT_GT(notes.size(), from + 1) << describe(notes, kRate);
    for (size_t i = from; i + 1 < notes.size(); ++i) {
        const HeardNote& n = notes[i];
        const bool whole = n.length + kBoundaryFrames >= kNoteFrames && n.length <= kNoteFrames + kBoundaryFrames;
        bool follows = true;
        if (i > from) {
            const HeardNote& before = notes[i - 1];
            const auto index = std::find(kChimeHz, kChimeHz + 3, before.hz) - kChimeHz;
            follows = before.start + before.length == n.start && n.hz == kChimeHz[(index + 1) % 3];
        }
        ASSERT_TRUE(whole && follows) << "note " << i << " (from " << from << ") " << (whole ? "" : "not whole, ")
                                      << (follows ? "" : "not right after the one before, ") << "in "
                                      << describe(notes, kRate);
    }
}

// The first note heard from `sample` on.
size_t firstNoteFrom(const std::vector<HeardNote>& notes, size_t sample) {
    size_t i = 0;
    while (i < notes.size() && notes[i].start < sample) {
        ++i;
    }
    return i;
}

size_t framesOfMs(double ms) { return static_cast<size_t>(ms * kRate / 1000.0); }

class EngineFaults : public ::testing::Test {
protected:
    void SetUp() override {
        bells = 0;
        bellTimes.clear();
        sound::useHost(sound::HostHooks{});
        sound::useDevice(device.device(), "scripted");
        sound::BellHooks bell;
        bell.available = [] { return true; };
        bell.ring = [] {
            bellTimes.push_back(nowNs());
            ++bells;
        };
        sound::useBell(bell);
        SoundOutput::prepare();
    }
    void TearDown() override {
        SoundOutput::shutDown();
        sound::stop();
        sound::useDevice(sound::noDevice(), nullptr);
    }
    ScriptedDevice device;
};

TEST_F(EngineFaults, AWellBehavedDevicePlaysTheWholeChime) {
    const Heard run = runChime(device, 8, {});
    expectWholeChime(run.notes, 0);
    EXPECT_GE(run.notes.size(), 7u * 3);
    EXPECT_LE(run.wakeUpsPerSecond, 60.0);
    EXPECT_EQ(bells.load(), 0);
}

// The notes heard `ms` into the recording or later, in step with the
// ticks: a whole number of notes after the first note heard.
void expectInStep(const std::vector<HeardNote>& notes, size_t from, double toleranceMs) {
    for (size_t i = from; i < notes.size(); ++i) {
        const double offset = static_cast<double>(notes[i].start - notes[0].start);
        const double notesIn = offset / static_cast<double>(kNoteFrames);
        const double off = (notesIn - std::round(notesIn)) * static_cast<double>(kNoteFrames);
        EXPECT_LT(std::abs(off) * 1000.0 / kRate, toleranceMs) << "note " << i << ": " << describe(notes, kRate);
    }
}

size_t passFrames(double passes) { return framesOfMs(passes * kPassMs); }

// A server back from pass `pass` on: the chime heard again within a second,
// and from the pass after that whole and on the cadence it had before.
void expectBackInStep(const Heard& run, int pass) {
    const size_t back = firstNoteFrom(run.notes, passFrames(pass));
    ASSERT_LT(back, run.notes.size()) << describe(run.notes, kRate);
    EXPECT_LT(run.notes[back].start, passFrames(pass) + framesOfMs(1000)) << describe(run.notes, kRate);
    const size_t settled = firstNoteFrom(run.notes, run.notes[back].start + passFrames(1));
    expectWholeChime(run.notes, settled);
    expectInStep(run.notes, settled, 2.0);
}

TEST_F(EngineFaults, AServerThatDiesCostsTheSoundButNotTheCadenceAndOneThatComesBackGivesItBack) {
    const Heard run = runChime(device, 16, {{3, [this] { device.die(); }}, {7, [this] { device.comeBack(); }}});
    EXPECT_GE(run.figures.deviceLost, 1u);
    EXPECT_GE(run.figures.reopened, 1u);
    // The bell stands in once a pass while the server is gone.
    EXPECT_GE(bells.load(), 2);
    EXPECT_LE(bells.load(), 8);
    expectBackInStep(run, 7);
}

// A server that has just started takes its first blocks late: a stream
// placed on the timeline before it plays would be heard that much late for
// good, off the cadence the chime had before the loss.
TEST_F(EngineFaults, AServerSlowToPlayAfterItsReturnGivesTheChimeBackInStep) {
    constexpr int64_t kLateNs = 70000000;
    const Heard run =
        runChime(device, 16, {{3, [this] { device.die(); }}, {7, [this] { device.comeBack(kLateNs); }}});
    EXPECT_GE(run.figures.reopened, 1u);
    expectBackInStep(run, 7);
}

TEST_F(EngineFaults, AnUnderrunCostsAGapAndNothingAfterIt) {
    const Heard run = runChime(device, 10, {{4, [this] { device.underrun(); }}});
    EXPECT_EQ(device.opens(), 1u);
    expectWholeChime(run.notes, firstNoteFrom(run.notes, passFrames(5)));
}

TEST_F(EngineFaults, AStopAndContinueKeepsTheCadenceFromAPassAfterTheContinue) {
    // A stopped process: the flow and the tick thread stand still while the
    // server plays on, runs dry and waits.
    const auto stop = [] {
        const platform::timer::InterruptState s = platform::timer::disableInterrupts();
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        platform::timer::restoreInterrupts(s);
    };
    const Heard run = runChime(device, 12, {{4, stop}});
    // What was decided before the stop is heard whole; after the continue,
    // at most a pass passes before the chime is whole again.
    const size_t resumed = firstNoteFrom(run.notes, passFrames(4) + framesOfMs(700));
    ASSERT_LT(resumed, run.notes.size()) << describe(run.notes, kRate);
    expectWholeChime(run.notes, firstNoteFrom(run.notes, run.notes[resumed].start + passFrames(1)));
    for (size_t p = 7; p < run.pollsBackMs.size(); ++p) {
        EXPECT_NEAR(run.pollsBackMs[p] - run.pollsBackMs[p - 1], kPassMs, 8.0) << "pass " << p;
    }
}

TEST_F(EngineFaults, AQuantumThatGrowsAndShrinksLeavesEveryNoteWhole) {
    // As another client forcing the graph's quantum to 2048, back, to 1024
    // and back does, on a graph of 512 held there by a recorder (from the
    // second pass: taken from the first, the first pass's end comes as the
    // flow is back from its poll, which a sanitizer build under load can
    // miss): at once a block larger than what is left to play when the
    // stream is written again, and the delay read as of the cycle before.
    // As the quantum grows to 2048 the server takes its first such block
    // at once, and 18 ms more, while the one before still plays; the growth
    // comes shortly before the stream is written again, as recorded.
    struct Change {
        int pass;
        size_t frames;
        size_t takenAhead;
        int64_t afterNs;
    };
    const Change changes[] = {
        {2, 512, 0, 0}, {4, 2048, framesOfMs(18), 115000000}, {8, 512, 0, 0}, {12, 1024, 0, 0}, {16, 512, 0, 0}};
    std::vector<Step> steps;
    for (const Change& c : changes) {
        steps.push_back({c.pass, [this, c] { device.setQuantum(c.frames, c.takenAhead, c.afterNs); }});
    }
    const Heard run = runChime(device, 20, steps);
    expectWholeChime(run.notes, 0);
    EXPECT_EQ(run.figures.underruns, 0u);
    EXPECT_LE(run.wakeUpsPerSecond, 60.0);
}

// A run whose first poll ends it (redirected input): the flow queues the
// pass and runs its ticks to the first note's last tick, then silences the
// speaker there. The stream's first write waits for that, so the note is
// played to that sample: a stream written past it would have to be cut as
// it is heard, and on a device whose cut lands on a 5 ms grid the note would
// be heard up to 5 ms short or long.
TEST_F(EngineFaults, ARunEndedAtItsFirstPollIsPlayedToItsEndingNotCut) {
    const size_t due = TickSchedule::offsetOf(32, kRate, 2048);
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        ScriptedDevice fresh;
        fresh.setCutGrid(framesOfMs(5));
        sound::useDevice(fresh.device(), "scripted");
        for (int hz : kChimeHz) {
            SoundOutput::sound(static_cast<int16_t>(hz), 1.0f);
        }
        // The flow, which ran its ticks as it queued the pass, is preempted
        // for a moment before it ends the run.
        std::this_thread::sleep_for(std::chrono::milliseconds(run % 4 + 1));
        SoundOutput::resetPlayer();
        sound::stop();
        const std::vector<HeardNote> notes = heardNotes(fresh.heard(), kRate);
        ASSERT_EQ(notes.size(), 1u) << describe(notes, kRate);
        EXPECT_EQ(notes[0].hz, 600);
        EXPECT_NEAR(static_cast<double>(notes[0].length), static_cast<double>(due), kBoundaryFrames)
            << describe(notes, kRate);
        EXPECT_EQ(sound::figures().cutSample, 0u) << "cut, where it could have been played to its end";
        sound::useDevice(sound::noDevice(), nullptr);
    }
}

// A flow back from its poll later than the renderer waits for it: the
// renderer runs the pass's ticks itself and the player runs out of notes
// before the flow queues the next one. What was queued before the poll is
// heard whole all the same, and the chime goes on in its order.
TEST_F(EngineFaults, AFlowLateBackFromItsPollLosesNoneOfTheNotesItQueued) {
    for (const int64_t lateMs : {45, 70, 95}) {
        SCOPED_TRACE(testing::Message() << "back " << lateMs << " ms late");
        ScriptedDevice fresh;
        sound::useDevice(fresh.device(), "scripted");
        const Heard run = runChime(fresh, 6, {{3, [lateMs] { lateBackNs = lateMs * 1000000; }}});
        ASSERT_GE(run.notes.size(), 12u) << describe(run.notes, kRate);
        for (size_t i = 0; i + 1 < run.notes.size(); ++i) {
            const HeardNote& n = run.notes[i];
            EXPECT_TRUE(n.length + kBoundaryFrames >= kNoteFrames && n.length <= kNoteFrames + kBoundaryFrames)
                << "note " << i << " not whole in " << describe(run.notes, kRate);
            EXPECT_EQ(n.hz, kChimeHz[i % 3]) << "note " << i << " out of order in " << describe(run.notes, kRate);
        }
        sound::useDevice(sound::noDevice(), nullptr);
    }
}

TEST_F(EngineFaults, ADelayReadingThatJumpsMovesNeitherTheNotesNorThePolls) {
    const Heard run = runChime(device, 10, {{3, [this] { device.jumpDelay(4800, 60000000); }},
                                          {6, [this] { device.jumpDelay(-2400, 60000000); }}});
    expectWholeChime(run.notes, 0);
    for (size_t p = 3; p < run.pollsBackMs.size(); ++p) {
        EXPECT_NEAR(run.pollsBackMs[p] - run.pollsBackMs[p - 1], kPassMs, 8.0) << "pass " << p;
    }
}

// A delay that reads 5 ms more from the second pass on: the timeline
// follows it by a fraction at every write, the polls under way too, each
// time moving its end later by less than a tick. A poll is woken once, at
// its end, not again for the little it moved.
TEST_F(EngineFaults, APollWhoseEndMovesALittleLaterWakesOnce) {
    pollWakeUps = polls = 0;
    const Heard run = runChime(device, 12, {{2, [this] { device.jumpDelay(240, 10000000000); }}});
    expectWholeChime(run.notes, 0);
    EXPECT_LE(static_cast<double>(pollWakeUps) / static_cast<double>(polls), 1.25)
        << pollWakeUps << " wake-ups in " << polls << " polls";
}

TEST_F(EngineFaults, AServerThatStopsAnsweringIsLetGoAndFoundAgain) {
    // It answers again after the engine let it go, and before it looks for
    // it again.
    std::thread answersAgain;
    const Heard run = runChime(device, 4, {{3, [&] {
                                               device.stall();
                                               answersAgain = std::thread([this] {
                                                   std::this_thread::sleep_for(std::chrono::milliseconds(2200));
                                                   device.resume();
                                               });
                                           }}},
                               4500);
    answersAgain.join();
    EXPECT_EQ(run.figures.deviceLost, 1u);
    EXPECT_EQ(device.opens(), 2u);
    EXPECT_GE(bells.load(), 2);
    const size_t back = firstNoteFrom(run.notes, passFrames(3) + framesOfMs(2200));
    ASSERT_LT(back, run.notes.size()) << describe(run.notes, kRate);
    expectWholeChime(run.notes, firstNoteFrom(run.notes, run.notes[back].start + passFrames(1)));
}

// Over a remote login the device plays where nobody may hear it: the bell
// rings on the terminal as well, once a pass, as the 600 Hz note starts.
TEST_F(EngineFaults, TheBellAlongsideADeviceRingsWithEachPassFirstNote) {
    sound::BellHooks bell;
    bell.available = [] { return true; };
    bell.ring = [] {
        bellTimes.push_back(nowNs());
        ++bells;
    };
    bell.alongside = true;
    sound::useBell(bell);
    const Heard run = runChime(device, 8, {});
    expectWholeChime(run.notes, 0);
    ASSERT_GE(bellTimes.size(), 7u);
    const int64_t heardFrom = device.firstWriteNs();
    for (size_t b = 0; b < bellTimes.size(); ++b) {
        const double atMs = static_cast<double>(bellTimes[b] - heardFrom) / 1e6;
        const auto& first = run.notes[std::min(3 * b, run.notes.size() - 1)];
        EXPECT_EQ(first.hz, 600);
        EXPECT_NEAR(atMs, 1000.0 * static_cast<double>(first.start) / kRate, 5.0) << "bell " << b;
    }
}

// Without a device the timeline is rendered all the same (for the bell's
// times and for a recording of it), and as a device would have played it,
// from the first note on, also when the flow did not wait for the first
// tick before it queued the rest of the pass.
TEST_F(EngineFaults, WithoutADeviceTheChimeIsRenderedWholeFromTheFirstNote) {
    sound::useDevice(sound::noDevice(), nullptr);
    std::vector<int16_t> rendered;
    sound::setRenderTap([](const int16_t* samples, size_t count, void* kept) {
        auto& v = *static_cast<std::vector<int16_t>*>(kept);
        v.insert(v.end(), samples, samples + count);
    }, &rendered);
    SoundOutput::sound(600, 1.0f);
    while (sound::figures().ticks == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    SoundOutput::sound(500, 1.0f);
    SoundOutput::sound(700, 1.0f);
    for (int p = 0; p < 4; ++p) {
        chimePass();
    }
    SoundOutput::resetPlayer();
    sound::stop();
    sound::setRenderTap(nullptr, nullptr);
    const std::vector<HeardNote> notes = heardNotes(rendered, kRate);
    ASSERT_FALSE(notes.empty());
    EXPECT_LT(notes[0].start, 8u) << describe(notes, kRate);
    expectWholeChime(notes, 0);
}

}  // namespace
