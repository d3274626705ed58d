// The sound engine of a hosted system, under the timer seam (timer.cpp):
// the speaker, the timeline of ticks and the interrupt guard, on a device
// that the host gives (device.h).
//
// The timeline (timeline.h) places the ticks and the speaker's changes on
// the stream's samples and says when each is heard. Without a device (none
// could be opened, or it was lost) the terminal bell stands in for the
// speaker. A timeline that ran dry, nothing rendered for what was to be
// heard by then (the process was stopped, the device took nothing), goes
// on from where it stood, heard from then on.
//
// Who runs a tick. The flow's wait is `while (condition) waitForTick();` and
// its condition may hold for one tick only, so a thread in `waitForTick`
// runs the next tick itself, one per call, seeing the state after every
// tick, as far ahead as the run-ahead horizon. The tick thread renders the
// speaker's changes that these ticks leave, and runs itself the ticks that
// nobody waited for. So the flow runs ahead of what is heard, and the things
// it does that a user can tell apart in time are put where their tick is
// heard: a key poll waits first until the ticks the flow has seen are heard
// (`catchUp`), and at an ending the device plays up to the ending's sample
// and stops there (`stop`).
//
// The fill. What the renderer runs by itself stays at most kLeadUs ahead of
// what is heard, and at most kFlowLeadUs past the tick the flow polls
// after: the flow, back from its poll, then still finds the notes it had
// queued before the poll waiting, and queues the next ones in time. The
// stream is written again when what is left to play falls to kLowUs. That
// is more than the largest block a sound server takes from it at once (a
// PipeWire graph's quantum of up to 2048 frames, 42.7 ms, which another
// client may force at any moment) and what such a server takes beyond real
// time as its quantum grows (up to 18 ms measured): a stream that holds
// less then runs dry. A write once the flow polls reaches the lead, and one
// at the low mark the notes queued past the poll, which hold more than the
// low mark when the flow is back: the tick thread writes, and wakes, twice
// a pass. The write after a poll waits for the flow to be back and to have
// run its ticks, should the device want it earlier: the renderer never runs
// the ticks of a flow that is due back, past the notes it queued before its
// poll. Each write also wakes the thread of a sound server's client library
// twice, to send the block and to take the server's answer. A sound
// server's sink that takes its blocks from the stream ahead of that holds
// more: both marks grow by what it holds, and a poll comes back earlier by
// as much, the least that such a device allows; a poll under way when the
// device is found to hold more comes back earlier at once. Without a device
// nothing is rendered ahead: the renderer runs no tick before it is due,
// and renders a change that a tick makes at once, so that the bell for a
// note is known before it.
//
// The guard is one mutex, taken by the tick thread to run ticks and by the
// main flow to change shared state; a thread-local depth lets guards nest.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/hosted_sound/device.h"
#include "platform/hosted_sound/device_keeper.h"
#include "platform/hosted_sound/sound_control.h"
#include "platform/hosted_sound/square_wave.h"
#include "platform/hosted_sound/timeline.h"
#include "platform/timer.h"

namespace platform::hosted_sound {

constexpr unsigned kRate = 48000;              // asked of the device; the rate without one
constexpr unsigned kBufferUs = 300000;         // asked of the device: its period, a third of it,
constexpr unsigned kPeriodUs = 100000;         // sets how often a sound server wakes for more
constexpr int64_t kClockStepNs = 60000000;     // without a device, rendered this often
constexpr int64_t kStallNs = 2000000000;       // a device that takes nothing for 2 s is lost
constexpr int64_t kPollCutStepNs = 5000000;    // a poll under way comes back earlier for a device holding this much more
constexpr int64_t kYieldNs = 30000000;        // the longest the renderer leaves its ticks to a waiter
constexpr int64_t kFirstOpenNs = 500000000;    // the ticks wait this long for the first open
constexpr int64_t kPollBeforeTickEndNs = 200000;  // a poll comes this long before its tick ends
constexpr int64_t kPollSlackNs = 1000000;     // a poll this close to its end is over (a tick lasts 1.7 ms)
constexpr int64_t kMaxCatchUpNs = 500000000;   // the longest a poll waits for its tick to be heard
constexpr int64_t kEndEarlyNs = 2000000;       // the timeline may run this far ahead of the device's delay at the end
constexpr int64_t kEndLateNs = 8000000;        // and the device's delay this far behind the timeline
constexpr int64_t kStopWaitNs = 300000000;     // the end waits this long for the tick thread
constexpr uint32_t kBellTicks = 99;            // one pass of the chime

int64_t monotonicNow();
void sleepUntil(int64_t when);

class SoundEngine {
public:
    SoundEngine() = default;
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;
    ~SoundEngine() { stop(); }

    // The guard (interrupts disabled), nesting.
    timer::InterruptState disable();
    void restore(timer::InterruptState state);

    // The timer and the speaker, as the seam changes them.
    void mask();
    void unmask();
    void hook(void (*handler)());
    void unhook();
    void countPassedOn();
    void countEndOfInterrupt();
    void setReload(uint16_t reload);
    void prepareSpeaker();
    void setPitch(uint16_t divisor);
    void setGate(bool on);
    void waitForTick();

    // The flow's side of what is heard (host.h).
    void catchUp();
    void stop();
    void silenceFromSignal();

    // Settings and figures (sound_control.h).
    void useHost(const HostHooks& hooks);
    void useDevice(const Device& device, const char* name);
    void setRenderTap(RenderTap tap, void* context);
    Figures figures();
    void useBell(const BellHooks& hooks);

private:
    struct Chunk;
    struct Output;

    // The timeline, under the guard.
    uint64_t flowPresent() const;
    void pushSpeaker(bool silences);

    // The flow's poll, under the guard: when it is to come back.
    int64_t pollEnd() const;

    // Ticks, under the guard.
    bool canRunAhead() const;
    void takeTick(bool onWaiter);
    bool runTickOnClock();
    void runHeldTick();
    void runTicksUntil(uint64_t end);
    int64_t nextUnhookedTick(int64_t now);

    // The tick thread and its steps.
    void ensureThread();
    void reset();
    void threadMain();
    void open(Output& out);
    bool startOpener(bool primes);
    void lookForDevice(Output& out);
    void adoptOffered(Output& out);
    bool waitWhileIdle(Output& out);
    bool pace(Output& out);
    void runDueTicks(Output& out, Chunk& chunk);
    void takeDueTicks(Output& out, Chunk& chunk, bool& stalled, bool& lost);
    void noteRefusal(Output& out, bool& stalled, bool& lost);
    bool flowRunsTicks(int64_t now) const;
    uint64_t flowCeiling(int64_t now) const;
    void yieldToWaiters(Output& out);
    void restartTimeline(Output& out);
    void render(Output& out, Chunk& chunk);
    void write(Output& out, Chunk& chunk);
    void followDeviceClock(Output& out, uint64_t written);
    void ringDueBells(Output& out);
    void cutIfDue(Output& out);
    bool endIsHeard(Output& out);
    void loseDevice(Output& out, bool stalled);
    void wake();
    void wakeIfIdle();
    bool ringBell();
    bool waitForWake(int64_t deadline);
    void closeStream(Stream& stream, bool answering);

    std::mutex mutex_;
    std::condition_variable ticked_;  // waiters in waitForTick, the end, the first open

    // Everything below is guarded by `mutex_`.
    // The timer and the speaker.
    void (*handler_)() = nullptr;
    bool hooked_ = false;
    bool masked_ = false;
    bool held_ = false;         // a tick fell due while masked
    bool deliverHeld_ = false;  // unmasked with a tick held: one runs at the next chance
    uint32_t reload_ = 65536;
    SpeakerState speaker_;
    uint64_t tickCount_ = 0;  // every tick that fell due while hooked, never reset
    int64_t unhookedBase_ = 0;

    // The timeline and what the renderer is to do with it.
    Timeline timeline_;
    bool changeToRender_ = false;  // without a device: a tick changed the speaker ahead of what was rendered
    uint64_t cutAt_ = 0;  // the device is to stop at this sample; 0: no cut
    uint64_t endAt_ = 0;  // the ending's sample, once stopping

    // The tick thread.
    std::thread thread_;
    bool threadStarted_ = false;
    bool threadIdle_ = false;
    bool resumed_ = false;   // woken from idle by the flow
    bool yielding_ = false;  // the renderer leaves its ticks to the flow for a moment
    bool flowPolled_ = false;  // the flow has come to a poll after running ticks
    bool stopping_ = false;
    bool threadDone_ = false;  // the tick thread has let go of the device
    // The tick thread made no progress over two stall periods while the
    // timer was hooked, stuck in a sound library call: the flow's waits run
    // the ticks on the monotonic clock from then on, with the bell, and the
    // thread stops should it ever come back.
    bool threadStuck_ = false;
    bool stallSeen_ = false;
    uint32_t ticksSinceBell_ = 0;
    int waiters_ = 0;
    // The flow waits in its poll until `pollUntil_`; `pollCut_` brings it
    // back earlier.
    bool polling_ = false;
    int64_t pollUntil_ = 0;
    uint64_t pollSample_ = 0;  // the tick the flow polls after
    std::condition_variable pollCut_;

    // Opening the device, on a thread of its own: an open can wait on a
    // server for ever, and must not hold up the ticks.
    bool openerBusy_ = false;
    bool openAnswered_ = false;
    uint64_t session_ = 0;  // an opener's stream is for the session it began in
    Stream offered_ = nullptr;
    DeviceFormat offeredFormat_;

    Device device_;
    std::string deviceName_ = "default";
    RenderTap tap_ = nullptr;
    void* tapContext_ = nullptr;
    Figures figures_;
    HostHooks host_;
    BellHooks bell_;

    // The wake of a host that gives none: a flag under a mutex of its own.
    std::mutex wakeMutex_;
    std::condition_variable wakeSignal_;
    bool woken_ = false;

    // Read by the signal handler.
    std::atomic<bool> silenced_{false};
};

extern SoundEngine engine;

// Takes the guard for the length of a call (nesting inside the caller's).
class Guard {
public:
    Guard() : state_(engine.disable()) {}
    ~Guard() { engine.restore(state_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    timer::InterruptState state_;
};

}  // namespace platform::hosted_sound
