// Timer ticks counted on a sample clock. Channel 0 counts 1193182 Hz and
// interrupts every `reload` counts; on a stream of `rate` samples a second,
// tick k of a schedule that began at sample `origin` falls on sample
//   origin + floor(k * rate * reload / 1193182),
// computed exactly in integers, so the ticks never drift from the samples.
#pragma once

#include <cstdint>

#include "platform/timer.h"

namespace platform::hosted_sound {

class TickSchedule {
public:
    static constexpr uint32_t kTimerClock = platform::timer::inputClockHz;

    // floor(k * rate * reload / 1193182), for k below 1193182.
    static uint64_t offsetOf(uint64_t k, uint32_t rate, uint32_t reload);

    // Tick 0 falls on `origin`; reload is 1 to 65536.
    void start(uint64_t origin, uint32_t reload);
    // The rate may be given after `start` (the device is opened later); it
    // must be set before any tick is taken.
    void setRate(uint32_t rate) { rate_ = rate; }

    uint64_t next() const { return origin_ + offsetOf(k_, rate_, reload_); }
    void advance();

    uint32_t reload() const { return reload_; }
    uint32_t rate() const { return rate_; }

private:
    // After 1193182 ticks the offset is rate * reload exactly: the origin
    // moves on by that much and k starts again, which keeps every product in
    // 64 bits however long the schedule runs.
    uint64_t origin_ = 0;
    uint64_t k_ = 0;
    uint32_t rate_ = 0;
    uint32_t reload_ = 65536;
};

// Monotonic nanoseconds of `samples` at `rate`, rounded down, without overflow.
int64_t nanosecondsOf(uint64_t samples, uint32_t rate);

}  // namespace platform::hosted_sound
