#include "platform/hosted_sound/timeline.h"

#include <algorithm>

namespace platform::hosted_sound {

void SnapshotQueue::push(uint64_t sample, const SpeakerState& state) {
    if (count_ > 0 && (back().sample >= sample || count_ == ring_.size())) {
        back().state = state;
        return;
    }
    ring_[(head_ + count_) % ring_.size()] = Snapshot{sample, state};
    ++count_;
}

Snapshot SnapshotQueue::pop() {
    const Snapshot s = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --count_;
    return s;
}

void Timeline::begin(uint32_t rate, int64_t now) {
    rate_ = rate;
    schedule_.setRate(rate);
    anchor(rendered_, now);
    ready_ = true;
    setHorizon(now);
}

uint64_t Timeline::framesOf(int64_t ns) const {
    if (ns <= 0) {
        return 0;
    }
    const auto n = static_cast<uint64_t>(ns);
    return n / 1000000000u * rate_ + n % 1000000000u * rate_ / 1000000000u;
}

void Timeline::deviceLost() {
    withDevice_ = false;
    heldFrames_ = 0;
}

// Without a device nothing needs to be rendered ahead: what the renderer
// runs by itself, nobody having waited for those ticks, stays behind what
// is heard, as the PC's ticks come in real time, so that a note that the
// flow queues by then still follows the one before.
uint64_t Timeline::lowFrames() const { return withDevice_ ? framesOf(int64_t{kLowUs} * 1000) + heldFrames_ : 0; }

uint64_t Timeline::leadFrames() const { return withDevice_ ? framesOf(int64_t{kLeadUs} * 1000) + heldFrames_ : 0; }

void Timeline::followDevice(const DeviceReading& reading, int64_t now) {
    if (reading.delay <= 0) {
        return;
    }
    const auto delay = static_cast<uint64_t>(reading.delay);
    const int64_t measured = now + nanosecondsOf(delay, rate_) - nanosecondsOf(reading.written, rate_);
    const int64_t off = measured - t0_;
    const int64_t shift = clock_.follow(off, now);
    t0_ += shift;
    if (shift == 0 && (off > DeviceClock::kFarNs || off < -DeviceClock::kFarNs)) {
        return;  // a reading far off for a moment says nothing of what the device
                 // holds either
    }
    // What the device holds beyond the stream's own buffer, a sound
    // server's sink taking its blocks: the low mark and the lead grow by
    // it, and forget it slowly.
    const uint64_t size = reading.bufferFrames;
    const uint64_t queued =
        reading.room >= 0 ? size - std::min<uint64_t>(static_cast<uint64_t>(reading.room), size) : 0;
    const uint64_t held = std::min<uint64_t>(delay - std::min(queued, delay), framesOf(int64_t{kMaxHeldUs} * 1000));
    heldFrames_ = std::max(held, heldFrames_ - heldFrames_ / 256);
}

void Timeline::startTicks(uint32_t reload) {
    schedule_.start(std::max(rendered_, tickedYet_ ? cursor_ + 1 : cursor_), reload);
    schedule_.setRate(rate_);
}

uint64_t Timeline::passTick() {
    const uint64_t at = schedule_.next();
    schedule_.advance();
    return at;
}

void Timeline::render(uint64_t end, std::vector<Snapshot>& due) {
    while (snapshots_.frontBefore(end)) {
        due.push_back(snapshots_.pop());
    }
    rendered_ = end;
}

uint64_t Timeline::renderTarget(int64_t now, bool changePending, uint64_t ceiling) const {
    const uint64_t decided = cursor_ + (changePending ? 1 : 0);
    return std::max({decided, std::min(heardBy(now) + leadFrames(), ceiling), rendered_});
}

int64_t Timeline::refillAt() const {
    const uint64_t low = lowFrames();
    return heardAt(rendered_ > low ? rendered_ - low : 0);
}

void Timeline::restart(int64_t at, int64_t now) {
    anchor(rendered_, at);
    extendHorizon(now);
}

void Timeline::extendHorizon(int64_t now) {
    horizon_ = std::max(horizon_, heardBy(now) + framesOf(int64_t{kRunAheadUs} * 1000));
}

}  // namespace platform::hosted_sound
