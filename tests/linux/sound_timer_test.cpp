// The timer seam of the Linux host on ALSA's "null" device (which takes
// samples as fast as they come, so the host must pace itself) and with no
// device at all (the monotonic clock and the terminal bell).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fenv.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/host.h"
#include "platform/hosted_sound/sound_control.h"
#include "platform/linux/alsa_device.h"
#include "platform/linux/sound_host.h"
#include "platform/hosted_sound/square_wave.h"
#include "platform/hosted_sound/tick_schedule.h"
#include "platform/timer.h"
#include "sound/sound_output.h"
#include "context_switches.h"

namespace {

int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The terminal's bell, as the host's terminal side would ring it, and when.
std::atomic<int> bellsRung{0};
std::vector<int64_t> bellTimes;  // touched by one ringing thread at a time

namespace timer = platform::timer;
namespace sound = platform::hosted_sound;
using platform::hosted_sound::SpeakerState;
using platform::hosted_sound::SquareWave;
using platform::hosted_sound::TickSchedule;
namespace host = platform::linux_host;

// The engine on Linux, on the named ALSA device; nullptr: with no device.
void useDevice(const char* name) {
    sound::useHost(host::soundHost());
    sound::useDevice(name != nullptr ? host::alsaDevice() : sound::noDevice(), name);
}

// The chime as the notice sounds it, on the sound service itself.
constexpr uint16_t kChime[3] = {1988, 2386, 1704};  // the divisors of 600, 500 and 700 Hz
constexpr int16_t kChimeHz[3] = {600, 500, 700};

void soundNote(int note) { SoundOutput::sound(kChimeHz[note], 1.0f); }

// The player's state is the handler's: read under the guard.
bool playerRunning() {
    const timer::InterruptState s = timer::disableInterrupts();
    const bool running = SoundOutput::playerState().running != 0;
    timer::restoreInterrupts(s);
    return running;
}

// One pass of the notice's loop: the key poll, which waits until the ticks
// the flow has seen are heard, then the three notes.
void chimePass() {
    host::soundSide().catchUp();
    for (int note = 0; note < 3; ++note) {
        soundNote(note);
    }
}

constexpr double kTickHz = 1193182.0 / 2048;
constexpr double kPassMs = 99 * 1000.0 / kTickHz;  // 169.93 ms

double msSince(int64_t start) { return static_cast<double>(nowNs() - start) / 1e6; }

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Recording {
    std::vector<int16_t> samples;
    static void tap(const int16_t* s, size_t n, void* self) {
        auto& v = static_cast<Recording*>(self)->samples;
        v.insert(v.end(), s, s + n);
    }
};

// The chime as it must come out: notes of 33 ticks back to back from the
// first tick (sample 0), each on the exact sample of its tick.
std::vector<int16_t> expectedChime(uint32_t rate, size_t notes) {
    SquareWave wave(rate);
    std::vector<int16_t> out;
    for (size_t n = 0; n < notes; ++n) {
        wave.set({true, true, kChime[n % 3]});
        const size_t from = TickSchedule::offsetOf(33 * n, rate, 2048);
        const size_t to = TickSchedule::offsetOf(33 * (n + 1), rate, 2048);
        out.resize(to);
        wave.render(out.data() + from, to - from);
    }
    return out;
}

class SoundTimer : public ::testing::Test {
protected:
    void SetUp() override {
        bellsRung = 0;
        bellTimes.clear();
        host::BellHooks bell;
        bell.available = [] { return true; };
        bell.ring = [] {
            bellTimes.push_back(nowNs());
            ++bellsRung;
        };
        host::useBell(bell);
        SoundOutput::prepare();
    }
    void TearDown() override {
        SoundOutput::shutDown();
        host::soundSide().stop();
        sound::setRenderTap(nullptr, nullptr);
        useDevice("default");
    }
};

// The flow runs its ticks at most this far ahead of what is heard.
constexpr double kAheadMs = 250 + 80;

struct Session {
    sound::Figures figures;
    double elapsedMs = 0;
    std::vector<double> pollsMs;
    double wakeUpsPerSecond = 0;
};

Session runChime(int passes, Recording& recording) {
    sound::setRenderTap(Recording::tap, &recording);
    Session s;
    const int64_t start = nowNs();
    uint64_t wakeUpsAtSecondPass = 0;
    double secondPassMs = 0;
    for (int p = 0; p < passes; ++p) {
        host::soundSide().catchUp();
        s.pollsMs.push_back(msSince(start));
        if (p == 1) {
            wakeUpsAtSecondPass = contextSwitches().voluntary;
            secondPassMs = s.pollsMs.back();
        }
        chimePass();
    }
    s.wakeUpsPerSecond = static_cast<double>(contextSwitches().voluntary - wakeUpsAtSecondPass) * 1000.0 /
                         (msSince(start) - secondPassMs);
    s.elapsedMs = msSince(start);
    s.figures = sound::figures();
    SoundOutput::resetPlayer();
    host::soundSide().stop();
    return s;
}

void expectRealTimeCadence(const Session& s, int passes) {
    const sound::Figures& f = s.figures;
    ASSERT_GT(f.rate, 0u);
    // Ticks arrive: the passes needed 33 + 99 * (passes - 1) of them...
    const double needed = 33 + 99.0 * (passes - 1);
    EXPECT_GE(static_cast<double>(f.ticks), needed);
    // ...and never faster than real time: at most what running ahead allows.
    EXPECT_LE(static_cast<double>(f.ticks), (s.elapsedMs + kAheadMs) * kTickHz / 1000.0 + 1);
    EXPECT_GE(s.elapsedMs, needed * 1000.0 / kTickHz - kAheadMs);
    // The polls come when their ticks are heard: one pass apart, every pass.
    for (size_t p = 2; p < s.pollsMs.size(); ++p) {
        EXPECT_NEAR(s.pollsMs[p] - s.pollsMs[p - 1], kPassMs, 8.0) << "pass " << p;
    }
    EXPECT_LE(s.wakeUpsPerSecond, 60.0);
}

void expectExactChime(const Recording& recording, uint32_t rate, size_t notes) {
    const auto expected = expectedChime(rate, notes);
    ASSERT_GE(recording.samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(recording.samples[i], expected[i]) << "sample " << i;
    }
}

TEST_F(SoundTimer, ChimesOnADeviceThatDoesNotPaceInRealTimeToTheSample) {
    useDevice("null");
    Recording recording;
    const int passes = 7;
    const Session s = runChime(passes, recording);
    ASSERT_TRUE(s.figures.deviceOpen) << "open error " << s.figures.openError;
    expectRealTimeCadence(s, passes);
    expectExactChime(recording, s.figures.rate, 3 * (passes - 2));
    EXPECT_EQ(bellsRung.load(), 0);
    EXPECT_EQ(s.figures.underruns, 0u);
}

TEST_F(SoundTimer, KeepsTheCadenceOnTheMonotonicClockWithTheBellWithoutADevice) {
    for (const char* device : {static_cast<const char*>(nullptr), "plix_no_such_device"}) {
        bellsRung = 0;
        bellTimes.clear();
        useDevice(device);
        Recording recording;
        const int passes = 6;
        const Session s = runChime(passes, recording);
        ASSERT_FALSE(s.figures.deviceOpen);
        EXPECT_LT(s.figures.openError, 0);
        expectRealTimeCadence(s, passes);
        expectExactChime(recording, s.figures.rate, 3 * (passes - 2));
        // Once a pass, at the 600 Hz note, on the pass's own cadence.
        EXPECT_GE(bellsRung.load(), passes - 1);
        EXPECT_LE(bellsRung.load(), passes + 1);
        for (size_t b = 1; b < bellTimes.size(); ++b) {
            EXPECT_NEAR(static_cast<double>(bellTimes[b] - bellTimes[b - 1]) / 1e6, kPassMs, 5.0) << "bell " << b;
        }
    }
}

// --- The endings ----------------------------------------------------------

// The recording holds the chime to the sample of the ending tick exactly,
// and nothing after it, unless what followed had been rendered before the
// ending and the device was cut there.
void expectChimeUpTo(const Recording& recording, const sound::Figures& f, uint64_t endTick) {
    const size_t end = TickSchedule::offsetOf(endTick, f.rate, 2048);
    const auto expected = expectedChime(f.rate, endTick / 33 + 1);
    ASSERT_GE(recording.samples.size(), end);
    for (size_t i = 0; i < end; ++i) {
        ASSERT_EQ(recording.samples[i], expected[i]) << "sample " << i;
    }
    if (f.cutSample == end) {
        return;
    }
    for (size_t i = end; i < recording.samples.size(); ++i) {
        ASSERT_EQ(recording.samples[i], 0) << "sample " << i << ", " << i - end << " after the ending";
    }
}

// The ending of the notice after an ordinary key: the key's pass sounds,
// the run ends in the last tick of its 600 Hz note, and the end comes once
// that tick is heard, a pass after the poll that read the key.
TEST_F(SoundTimer, AnOrdinaryEndingIsHeardToItsTickAndEndsWhenItIs) {
    for (const int passes : {1, 4}) {
        useDevice("null");
        Recording recording;
        sound::setRenderTap(Recording::tap, &recording);
        double lastPollMs = 0;
        const int64_t start = nowNs();
        for (int p = 0; p < passes; ++p) {
            host::soundSide().catchUp();
            lastPollMs = msSince(start);
            chimePass();
        }
        SoundOutput::resetPlayer();
        const sound::Figures f = sound::figures();
        host::soundSide().stop();
        const double stoppedMs = msSince(start);
        // The pass's 600 Hz note ends in its last tick, tick 32 of it.
        const uint64_t endTick = 99 * (passes - 1) + 32;
        expectChimeUpTo(recording, f, endTick);
        if (passes == 1) {
            // Redirected input or a key typed ahead: the one note, heard,
            // after the device was opened.
            EXPECT_GE(stoppedMs, 32 * 1000.0 / kTickHz);
            EXPECT_LE(stoppedMs, 32 * 1000.0 / kTickHz + 40);
        } else {
            EXPECT_NEAR(stoppedMs - lastPollMs, kPassMs, 5.0);
        }
        SoundOutput::shutDown();
        SoundOutput::prepare();
    }
}

// The player stops some time before the process ends: the tick thread finds
// it idle while the device still has the pass's note to play, and the end
// still waits for that note's last tick to be heard.
TEST_F(SoundTimer, AnEndingAfterThePlayerWentIdleIsStillHeardToItsTick) {
    useDevice("null");
    const int64_t start = nowNs();
    chimePass();
    SoundOutput::resetPlayer();
    sleepMs(45);
    host::soundSide().stop();
    EXPECT_GE(msSince(start), 32 * 1000.0 / kTickHz);
}

// The ending after the space bar: the run ends right after the poll, and
// the sound stops there, at once, though more of it was rendered.
TEST_F(SoundTimer, AnEndingRightAfterAPollStopsAtOnce) {
    useDevice("null");
    for (int p = 0; p < 4; ++p) {
        chimePass();
    }
    host::soundSide().catchUp();
    const int64_t start = nowNs();
    SoundOutput::resetPlayer();
    host::soundSide().stop();
    EXPECT_LT(msSince(start), 5.0);
}

TEST_F(SoundTimer, TheFirstNoteStartsAtOnce) {
    useDevice("null");
    Recording recording;
    sound::setRenderTap(Recording::tap, &recording);
    const int64_t start = nowNs();
    soundNote(0);
    while (sound::figures().ticks == 0 && msSince(start) < 1000) {
        sleepMs(1);
    }
    // Within a clock tick on a quiet machine; the bound leaves room for a
    // sanitized build on a loaded one, and still tells a first note that
    // waited for a device buffer (300 ms) or for the open's grace (500 ms).
    EXPECT_LT(msSince(start), 100.0);
    sleepMs(60);
    SoundOutput::resetPlayer();
    host::soundSide().stop();
    ASSERT_GE(recording.samples.size(), 48u);
    EXPECT_TRUE(std::any_of(recording.samples.begin(), recording.samples.begin() + 8,
                            [](int16_t v) { return v != 0; }));
}

TEST_F(SoundTimer, TheStreamIdlesWhileThePlayerIsIdleAndStartsAgain) {
    useDevice("null");
    Recording recording;
    sound::setRenderTap(Recording::tap, &recording);
    chimePass();
    const int64_t start = nowNs();
    while (playerRunning() && msSince(start) < 2000) {
        sleepMs(5);
    }
    ASSERT_FALSE(playerRunning()) << "the queue ran dry and the player stopped";
    sleepMs(200);
    const uint64_t idleAt = sound::figures().rendered;
    sleepMs(200);
    EXPECT_EQ(sound::figures().rendered, idleAt) << "nothing is written while idle";

    chimePass();
    chimePass();
    EXPECT_GT(sound::figures().rendered, idleAt);
    SoundOutput::resetPlayer();
    host::soundSide().stop();
    // The tail of the first three notes, then silence, then the chime again.
    const size_t threeNotes = TickSchedule::offsetOf(99, 48000, 2048);
    ASSERT_GT(recording.samples.size(), idleAt + 2000);
    EXPECT_TRUE(std::all_of(recording.samples.begin() + static_cast<long>(threeNotes) + 2,
                            recording.samples.begin() + static_cast<long>(idleAt),
                            [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::any_of(recording.samples.begin() + static_cast<long>(idleAt),
                            recording.samples.end(), [](int16_t v) { return v != 0; }));
}

// --- The guard and the wait ---------------------------------------------

std::atomic<bool> handlerWithoutGuard{false};
std::atomic<int> handlerRuns{0};
int guardedCount = 0;  // touched only with the guard held

void countingHandler() {
    const timer::InterruptState s = timer::disableInterrupts();
    if (s == 0) {
        handlerWithoutGuard = true;
    }
    ++guardedCount;
    ++handlerRuns;
    timer::restoreInterrupts(s);
    timer::endOfInterrupt();
}

void hookCounting() {
    handlerWithoutGuard = false;
    handlerRuns = 0;
    const timer::InterruptState s = timer::disableInterrupts();
    guardedCount = 0;
    timer::hookTimer(countingHandler);
    timer::setTimerReload(2048);
    timer::restoreInterrupts(s);
}

void unhook() {
    const timer::InterruptState s = timer::disableInterrupts();
    timer::unhookTimer();
    timer::setTimerReload(0);
    timer::restoreInterrupts(s);
}

TEST_F(SoundTimer, GuardsNestAndKeepTheHandlerOut) {
    useDevice(nullptr);
    hookCounting();
    sleepMs(100);  // ticking
    const timer::InterruptState outer = timer::disableInterrupts();
    const timer::InterruptState inner = timer::disableInterrupts();
    EXPECT_EQ(outer, 0);
    EXPECT_NE(inner, 0);
    timer::restoreInterrupts(inner);  // still disabled
    const int count = guardedCount;
    sleepMs(120);
    EXPECT_EQ(guardedCount, count);
    timer::restoreInterrupts(outer);
    sleepMs(120);
    const timer::InterruptState again = timer::disableInterrupts();
    EXPECT_GT(guardedCount, count);
    timer::restoreInterrupts(again);
    EXPECT_FALSE(handlerWithoutGuard.load());
    EXPECT_GT(sound::figures().endOfInterrupts, 0u);
    unhook();
}

TEST_F(SoundTimer, WaitForTickReturnsAfterATickHasRun) {
    useDevice(nullptr);
    hookCounting();
    const int64_t start = nowNs();
    const timer::InterruptState s = timer::disableInterrupts();
    for (int i = 0; i < 120; ++i) {
        const int before = guardedCount;
        timer::waitForTick();
        ASSERT_GT(guardedCount, before) << "wait " << i;
    }
    timer::restoreInterrupts(s);
    // The waits ran ahead of time; a catch-up comes back when the latest
    // tick they saw is heard.
    host::soundSide().catchUp();
    EXPECT_GE(msSince(start), 119 * 1000.0 / kTickHz - 2);
    EXPECT_LE(msSince(start), 121 * 1000.0 / kTickHz + 10);
    const sound::Figures f = sound::figures();
    EXPECT_GT(f.ticksOnWaiter, 0u);
    EXPECT_FALSE(handlerWithoutGuard.load());
    unhook();

    // Unhooked, the platform's own clock ticks at 18.2 Hz.
    const int64_t idle = nowNs();
    const timer::InterruptState t = timer::disableInterrupts();
    for (int i = 0; i < 5; ++i) {
        timer::waitForTick();
    }
    timer::restoreInterrupts(t);
    EXPECT_GE(msSince(idle), 4 * 54.925 - 1);
    EXPECT_LE(msSince(idle), 5 * 54.925 + 30);
}

TEST_F(SoundTimer, WaitForTickWorksBeforeTheTimerWasEverHooked) {
    const int64_t start = nowNs();
    timer::waitForTick();  // without the guard, too
    EXPECT_LE(msSince(start), 54.925 + 30);
    EXPECT_FALSE(sound::figures().started) << "no device before the player starts";
}

TEST_F(SoundTimer, MaskingHoldsTicksBackAndUnmaskingDeliversOne) {
    useDevice(nullptr);
    hookCounting();
    sleepMs(60);
    timer::maskTimerInterrupt();
    int before = 0;
    {
        const timer::InterruptState s = timer::disableInterrupts();
        before = guardedCount;
        timer::restoreInterrupts(s);
    }
    sleepMs(300);  // about 175 ticks fall due
    const timer::InterruptState s = timer::disableInterrupts();
    EXPECT_EQ(guardedCount, before);
    EXPECT_GT(sound::figures().ticksHeld, 100u);
    timer::unmaskTimerInterrupt();
    EXPECT_EQ(guardedCount, before) << "the held tick waits for the guard to go";
    timer::restoreInterrupts(s);
    const timer::InterruptState t = timer::disableInterrupts();
    const int delivered = guardedCount - before;
    timer::restoreInterrupts(t);
    EXPECT_GE(delivered, 1);
    EXPECT_LT(delivered, 60) << "one held tick, not every tick that fell due";
    unhook();
}

TEST_F(SoundTimer, StopSoundEndsTheThreadAlsoWithTheGuardHeld) {
    useDevice("null");
    chimePass();
    const timer::InterruptState s = timer::disableInterrupts();
    host::soundSide().stop();
    EXPECT_FALSE(sound::figures().started);
    EXPECT_FALSE(sound::figures().deviceOpen);
    timer::restoreInterrupts(s);
    // Another session starts afresh.
    SoundOutput::resetPlayer();
    chimePass();
    EXPECT_TRUE(sound::figures().started);
}

void silenceFromHandler(int) { host::soundSide().silenceFromSignal(); }

TEST_F(SoundTimer, ASignalSilencesTheSpeakerAndTicksGoOn) {
    useDevice("null");
    Recording recording;
    sound::setRenderTap(Recording::tap, &recording);
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = silenceFromHandler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);

    chimePass();
    chimePass();
    ASSERT_TRUE(sound::figures().deviceOpen);
    raise(SIGUSR1);
    const uint64_t at = sound::figures().rendered;
    const uint64_t ticks = sound::figures().ticks;
    for (int p = 0; p < 4; ++p) {
        chimePass();
    }
    const sound::Figures f = sound::figures();
    SoundOutput::resetPlayer();
    host::soundSide().stop();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_FALSE(f.deviceOpen) << "the stream is dropped";
    EXPECT_GE(f.ticks, ticks + 150);
    EXPECT_EQ(bellsRung.load(), 0) << "no bell either";
    // What had been rendered before the signal, at most what runs ahead.
    const size_t ahead = static_cast<size_t>(kAheadMs * f.rate / 1000);
    ASSERT_GT(recording.samples.size(), at + ahead + 4000);
    EXPECT_TRUE(std::all_of(recording.samples.begin() + static_cast<long>(at + ahead),
                            recording.samples.end(), [](int16_t v) { return v == 0; }));
}

// The host's start-up enables floating-point traps on the main flow, and
// signals sent to the process are the flow's: the tick thread takes neither.
std::atomic<int> trapsOnTickThread{-1};
void noteTraps(const int16_t*, size_t, void*) { trapsOnTickThread = fegetexcept(); }

// The signals blocked by the thread of that name, from /proc.
bool blockedSignals(const char* name, unsigned long long& mask) {
    DIR* dir = opendir("/proc/self/task");
    bool found = false;
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        char comm[64] = {};
        if (FILE* f = std::fopen((task + "/comm").c_str(), "r")) {
            found = std::fgets(comm, sizeof comm, f) != nullptr && std::strncmp(comm, name, std::strlen(name)) == 0;
            std::fclose(f);
        }
        if (found) {
            FILE* f = std::fopen((task + "/status").c_str(), "r");
            char line[256];
            while (f != nullptr && std::fgets(line, sizeof line, f)) {
                if (std::sscanf(line, "SigBlk: %llx", &mask) == 1) {
                    break;
                }
            }
            if (f != nullptr) {
                std::fclose(f);
            }
            break;
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return found;
}

TEST_F(SoundTimer, TheTickThreadLeavesSignalsAndFloatingPointTrapsToTheFlow) {
    useDevice("null");
    sound::setRenderTap(noteTraps, nullptr);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    soundNote(0);
    fedisableexcept(FE_ALL_EXCEPT);
    chimePass();
    unsigned long long mask = 0;
    ASSERT_TRUE(blockedSignals("plix-sound", mask));
    auto blocked = [mask](int signo) { return (mask >> (signo - 1)) & 1; };
    for (int signo : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGCHLD, SIGUSR1}) {
        EXPECT_TRUE(blocked(signo)) << strsignal(signo);
    }
    EXPECT_FALSE(blocked(SIGFPE));
    EXPECT_FALSE(blocked(SIGSEGV));
    SoundOutput::resetPlayer();
    host::soundSide().stop();
    EXPECT_EQ(trapsOnTickThread.load(), 0);
}

}  // namespace
