// The sound engine of the Linux host, under the timer seam (timer.cpp): the
// speaker, the timeline of ticks and the interrupt guard.
//
// One tick thread renders the speaker's square wave to the ALSA device,
// about half its buffer at a time (a "chunk", 50 ms), and counts the timer's
// ticks on the device's sample clock: tick k of the hooked handler falls on
// sample origin + floor(k * rate * reload / 1193182), so that a note boundary
// lands on its exact sample. Without a device (none could be opened, or it
// was lost) the same samples are counted on the monotonic clock, and the
// terminal bell stands in for the speaker. Either way the stream never runs
// ahead of real time by more than its buffer: a device that takes samples
// faster than it plays them is held back on the monotonic clock.
//
// The guard is one mutex, taken by the tick thread to run ticks and by the
// main flow to change shared state; a thread-local depth lets guards nest.
//
// Who runs a tick. The flow's wait is `while (condition) waitForTick();` and
// its condition may hold for one tick only; run in chunks by the tick thread,
// ticks would pass it by. So ticks become due some chunks before they are
// rendered (up to `horizon`), and a thread in `waitForTick` runs the next due
// tick itself, one per call, seeing the state after every tick; the tick
// thread runs whatever is left when it renders. A thread that ran ticks ahead
// of their time gives the guard back only at the time the latest of them
// stands for (`restoreInterrupts`), so that what it does next, such as a key
// poll, keeps the ticks' real cadence. The flow thus wakes about once per
// note and the tick thread once a chunk, whatever the tick rate.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/sound_control.h"
#include "platform/linux/square_wave.h"
#include "platform/linux/tick_schedule.h"
#include "platform/timer.h"

namespace platform::linux_host {

constexpr unsigned kRate = 48000;           // asked of the device; the rate without one
constexpr unsigned kBufferUs = 100000;      // 100 ms of buffer
constexpr unsigned kPeriodUs = 25000;       // in four periods
constexpr unsigned kChunksAhead = 3;        // ticks become due this many chunks before rendering
constexpr size_t kSnapshotCapacity = 256;
constexpr size_t kRunAheadLimit = 192;      // a waiter runs no tick ahead past this many snapshots
constexpr int64_t kStallNs = 2000000000;    // a device that takes nothing for 2 s is lost
constexpr int64_t kMaxCatchUpNs = 250000000; // the longest a thread that ran ticks ahead waits for them
constexpr int64_t kResyncNs = 20000000;     // a device clock this far off is taken as it is
constexpr int64_t kStopWaitNs = 300000000;  // the longest the end of the process waits for the tick thread
constexpr uint32_t kBellTicks = 99;         // one pass of the chime

int64_t monotonicNow();
// Rings the terminal's bell through the hook wired, if there is a terminal;
// returns whether it did.
bool ringBell();
void sleepUntil(int64_t when);

// The speaker's state from a sample on. Seam calls at the same sample
// coalesce, so there is at most one snapshot per tick run ahead.
struct Snapshot {
    uint64_t sample = 0;
    SpeakerState state;
};

class SnapshotQueue {
public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear() { head_ = count_ = 0; }

    // Stamps never go backwards. A full queue (which the run-ahead limit
    // keeps from happening) folds the change into the latest snapshot.
    void push(uint64_t sample, const SpeakerState& state) {
        if (count_ > 0 && (back().sample >= sample || count_ == ring_.size())) {
            back().state = state;
            return;
        }
        ring_[(head_ + count_) % ring_.size()] = Snapshot{sample, state};
        ++count_;
    }
    bool frontBefore(uint64_t end) const { return count_ > 0 && ring_[head_].sample < end; }
    Snapshot pop() {
        const Snapshot s = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return s;
    }

private:
    Snapshot& back() { return ring_[(head_ + count_ - 1) % ring_.size()]; }
    std::array<Snapshot, kSnapshotCapacity> ring_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

extern thread_local int tDepth;             // guards held by this thread
extern thread_local bool tAhead;            // this thread ran a tick ahead of its time
extern thread_local uint64_t tAheadSample;  // the latest such tick

class Engine {
public:
    ~Engine() { stop(); }

    // The guard.
    std::mutex mutex;
    std::condition_variable ticked;  // waiters in waitForTick

    // Everything below is guarded by `mutex`.
    void (*handler)() = nullptr;
    bool hooked = false;
    bool masked = false;
    bool held = false;         // a tick fell due while masked
    bool deliverHeld = false;  // unmasked with a tick held: one runs at the next chance
    uint32_t reload = 65536;
    SpeakerState speaker;

    // The timeline, in samples of the stream.
    TickSchedule schedule;
    bool ready = false;  // the tick thread knows the rate
    uint32_t rate = 0;
    uint64_t rendered = 0;  // samples handed to the renderer
    uint64_t cursor = 0;    // sample of the latest tick
    bool tickedYet = false;
    uint64_t horizon = 0;  // waiters may run ticks that fall before this sample
    uint64_t chunk = 0;
    uint64_t lead = 0;   // frames rendered ahead of what is heard: the buffer
    int64_t t0 = 0;      // monotonic time at which sample 0 is heard
    bool deviceOpen = false;
    SnapshotQueue snapshots;
    uint64_t tickCount = 0;  // every tick that fell due while hooked, never reset
    int waiters = 0;
    int64_t unhookedBase = 0;

    std::thread thread;
    bool threadStarted = false;
    bool threadIdle = false;
    bool stopping = false;
    bool threadDone = false;  // the tick thread has let go of the device
    // The tick thread made no progress over two stall periods while the
    // timer was hooked, stuck in a sound library call: the flow's waits run
    // the ticks on the monotonic clock from then on, with the bell, and the
    // thread stops should it ever come back.
    bool threadStuck = false;
    bool stallSeen = false;
    uint32_t ticksSinceBell = 0;
    std::atomic<int> wakeFd{-1};  // read by the signal handler
    int timerFd = -1;
    std::atomic<bool> silenced{false};

    bool useDevice = true;
    std::string deviceName = "default";
    sound::RenderTap tap = nullptr;
    void* tapContext = nullptr;
    sound::Figures figures;

    uint64_t stamp() const { return std::max(rendered, cursor); }
    void push() { snapshots.push(stamp(), speaker); }

    bool canRunAhead() const {
        return ready && hooked && !stopping && schedule.next() < horizon &&
               snapshots.size() < kRunAheadLimit;
    }

    // One tick falls due: it runs the handler, or is held while masked.
    void takeTick(bool onWaiter) {
        const uint64_t at = schedule.next();
        schedule.advance();
        ++tickCount;
        ++figures.ticks;
        if (masked) {
            held = true;
            ++figures.ticksHeld;
            return;
        }
        cursor = at;
        tickedYet = true;
        if (onWaiter) {
            tAhead = true;
            tAheadSample = at;
            ++figures.ticksOnWaiter;
        }
        if (handler != nullptr) {
            handler();
        }
    }

    // A tick of the hooked timer on the monotonic clock, once the tick
    // thread is stuck; returns whether the bell is due.
    bool runTickOnClock() {
        ++tickCount;
        ++figures.ticks;
        if (masked) {
            held = true;
            ++figures.ticksHeld;
            return false;
        }
        tickedYet = true;
        if (handler != nullptr) {
            handler();
        }
        if (!speaker.gate) {
            ticksSinceBell = kBellTicks;
            return false;
        }
        if (++ticksSinceBell < kBellTicks) {
            return false;
        }
        ticksSinceBell = 0;
        return true;
    }

    void runHeldTick() {
        deliverHeld = false;
        if (!hooked || masked) {
            return;
        }
        cursor = stamp();
        ++tickCount;
        if (handler != nullptr) {
            handler();
        }
    }

    void runTicksUntil(uint64_t end) {
        if (deliverHeld && !masked) {
            runHeldTick();
        }
        while (ready && hooked && schedule.next() < end) {
            takeTick(false);
        }
    }

    // The time from which `sample` may be rendered, one buffer before it is
    // heard; also the time that a tick on `sample` stands for. A thread that
    // ran the tick ahead is back by then, before the chunk of the tick is
    // rendered, and runs the ticks after it itself.
    int64_t timeOf(uint64_t sample) const {
        return t0 + nanosecondsOf(sample, rate) - nanosecondsOf(lead, rate);
    }

    // Sample `rendered` is heard `fill` frames from now.
    void anchor(uint64_t fill) {
        t0 = monotonicNow() + nanosecondsOf(fill, rate) - nanosecondsOf(rendered, rate);
    }

    // The clock of a device stream that starts, or starts again, with `fill`
    // frames in it. An empty one gets one chunk at once and the next half a
    // chunk later: the device is never without sound to play, and no more
    // ticks run at once than one chunk holds, so that the flow has time for
    // its next call before the ticks after it run.
    void anchorStart(uint64_t fill) { anchor(deviceOpen ? std::max(fill, chunk / 2) : fill); }

    void wake() const {
        const int fd = wakeFd.load(std::memory_order_relaxed);
        if (fd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
        }
    }
    void wakeIfIdle() const {
        if (threadStarted && threadIdle) {
            wake();
        }
    }

    void ensureThread();
    void stop();
    void reset();
    void threadMain();

    int64_t nextUnhookedTick(int64_t now) {
        const uint64_t periodNumerator = uint64_t{reload} * 1000000000u;  // per 1193182
        if (unhookedBase == 0 || now < unhookedBase || now - unhookedBase > 1000000000000) {
            unhookedBase = now;
        }
        const uint64_t elapsed = static_cast<uint64_t>(now - unhookedBase);
        const uint64_t n = elapsed * TickSchedule::kTimerClock / periodNumerator + 1;
        return unhookedBase + static_cast<int64_t>((n * periodNumerator + TickSchedule::kTimerClock - 1) /
                                                   TickSchedule::kTimerClock);
    }
};

extern Engine engine;

// Takes the guard for the length of a seam call (nesting inside the caller's).
class Guard {
public:
    Guard() : state_(timer::disableInterrupts()) {}
    ~Guard() { timer::restoreInterrupts(state_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    timer::InterruptState state_;
};

}  // namespace platform::linux_host
