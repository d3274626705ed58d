// The sound engine's timeline: where each tick falls on the stream, the
// speaker's changes stamped with their samples, what has been handed to the
// renderer, when each sample is heard, and how far ahead a waiting flow may
// run its ticks. It has no thread and reads no clock: the engine gives it
// the time and the device's readings, under its guard.
//
// Tick k of the hooked handler falls on sample
// origin + floor(k * rate * reload / 1193182) of the stream, so that a note
// boundary lands on its exact sample; sample s is heard at monotonic time
// t0 + s / rate, with t0 following the device's delay. Without a device
// the same samples are counted on the monotonic clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hosted_sound/device_clock.h"
#include "platform/hosted_sound/square_wave.h"
#include "platform/hosted_sound/tick_schedule.h"

namespace platform::hosted_sound {

constexpr unsigned kLeadUs = 200000;      // the most the renderer runs ahead of what is heard,
constexpr unsigned kFlowLeadUs = 110000;  // and of the flow: the notes it queued before its poll (engine.h)
constexpr unsigned kLowUs = 90000;        // written again when this much is left to play
constexpr unsigned kMaxHeldUs = 200000;   // the most a server's sink is taken to hold
constexpr unsigned kRunAheadUs = 250000;  // how far ahead of what is heard the flow may run ticks
constexpr size_t kSnapshotCapacity = 256;
constexpr size_t kRunAheadLimit = 192;  // a waiter runs no tick ahead past this many snapshots
constexpr int64_t kDryNs = 200000000;   // the timeline this far past what was rendered ran dry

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

    // Stamps never go backwards. A full queue (which the run-ahead limit
    // keeps from happening) folds the change into the latest snapshot.
    void push(uint64_t sample, const SpeakerState& state);
    bool frontBefore(uint64_t end) const { return count_ > 0 && ring_[head_].sample < end; }
    Snapshot pop();

private:
    Snapshot& back() { return ring_[(head_ + count_ - 1) % ring_.size()]; }
    std::array<Snapshot, kSnapshotCapacity> ring_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

// What a device said just after a write: `delay` frames of it not yet
// heard, room for `room` more in a buffer of `bufferFrames`.
struct DeviceReading {
    uint64_t written = 0;  // the sample after the last one written
    long delay = 0;
    long room = 0;
    uint64_t bufferFrames = 0;
};

class Timeline {
public:
    // The rate is known (a device was opened, or none could be): sample
    // `rendered()` is heard at `now`.
    void begin(uint32_t rate, int64_t now);
    bool ready() const { return ready_; }
    uint32_t rate() const { return rate_; }

    // Samples and monotonic nanoseconds.
    uint64_t framesOf(int64_t ns) const;
    int64_t nanosecondsFor(uint64_t frames) const { return nanosecondsOf(frames, rate_); }
    int64_t heardAt(uint64_t sample) const { return t0_ + nanosecondsOf(sample, rate_); }
    uint64_t heardBy(int64_t now) const { return ready_ ? framesOf(now - t0_) : 0; }
    void anchor(uint64_t sample, int64_t at) { t0_ = at - nanosecondsOf(sample, rate_); }

    // The device that paces the renderer. Without one nothing is rendered
    // ahead of what is heard.
    bool withDevice() const { return withDevice_; }
    void deviceFound() { withDevice_ = true; }
    void deviceLost();
    uint64_t heldFrames() const { return heldFrames_; }
    uint64_t lowFrames() const;
    uint64_t leadFrames() const;
    // The next reading is taken as it is, not smoothed.
    void resyncClock() { clock_.resync(); }
    // Moves t0 towards where the reading, taken at `now`, says sample 0 is
    // heard, and learns what the device holds beyond its stream's buffer.
    void followDevice(const DeviceReading& reading, int64_t now);

    // The ticks. A schedule (re)started goes on from the sample after the
    // latest tick, or from what was rendered if that is later.
    void startTicks(uint32_t reload);
    // The next tick comes as it was due; a new reload counts from it.
    void changeReload(uint32_t reload) { schedule_.start(schedule_.next(), reload); }
    uint64_t nextTick() const { return schedule_.next(); }
    // The next tick falls due: its sample, the schedule moved on.
    uint64_t passTick();
    // A tick ran the handler at `sample`.
    void markTick(uint64_t sample) {
        cursor_ = sample;
        tickedYet_ = true;
    }
    // A tick held while masked runs where the timeline stands now.
    void markHeldTick() { cursor_ = stamp(); }
    // A tick ran on the monotonic clock, with no sample of its own.
    void markClockTick() { tickedYet_ = true; }
    uint64_t cursor() const { return cursor_; }
    bool tickedYet() const { return tickedYet_; }

    // The speaker changed, from the current stamp on: the latest tick's
    // sample, or what was rendered if that is later.
    void record(const SpeakerState& state) { snapshots_.push(stamp(), state); }
    bool hasSnapshots() const { return !snapshots_.empty(); }

    // Rendering. The samples before `end` are handed to the renderer: the
    // snapshots that fall in them are appended to `due`.
    uint64_t rendered() const { return rendered_; }
    void render(uint64_t end, std::vector<Snapshot>& due);
    // Where the renderer is to reach: the latest tick's own sample (and the
    // one after it when a change there is still to render), at least the
    // lead past what is heard but not past `ceiling`, and never back.
    uint64_t renderTarget(int64_t now, bool changePending, uint64_t ceiling) const;
    // When what is left to play falls to the low mark.
    int64_t refillAt() const;
    // Nothing was rendered for what was to be heard by `now`.
    bool ranDry(int64_t now) const { return heardBy(now) > rendered_ + framesOf(kDryNs); }
    // What was rendered is heard from `at` on, and the horizon follows.
    void restart(int64_t at, int64_t now);

    // The horizon: a waiter may run the ticks that fall before it.
    void extendHorizon(int64_t now);
    void setHorizon(int64_t now) { horizon_ = heardBy(now) + framesOf(int64_t{kRunAheadUs} * 1000); }
    bool tickBeforeHorizon() const { return schedule_.next() < horizon_; }
    // And the queue of snapshots has room for what it leaves.
    bool tickWithinHorizon() const { return ready_ && tickBeforeHorizon() && snapshots_.size() < kRunAheadLimit; }

private:
    uint64_t stamp() const { return rendered_ > cursor_ ? rendered_ : cursor_; }

    TickSchedule schedule_;
    uint64_t cursor_ = 0;  // sample of the latest tick
    bool tickedYet_ = false;
    bool ready_ = false;  // the rate is known and t0 set
    uint32_t rate_ = 0;
    int64_t t0_ = 0;           // monotonic time at which sample 0 is heard
    uint64_t rendered_ = 0;    // samples handed to the renderer
    uint64_t horizon_ = 0;     // waiters may run ticks that fall before this sample
    uint64_t heldFrames_ = 0;  // what the device holds beyond the stream's buffer
    bool withDevice_ = false;
    DeviceClock clock_;
    SnapshotQueue snapshots_;
};

}  // namespace platform::hosted_sound
