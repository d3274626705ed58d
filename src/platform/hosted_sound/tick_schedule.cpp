/*
 * Integer arithmetic that places timer ticks on a sample stream and turns sample counts into
 * nanoseconds.
 */
#include "platform/hosted_sound/tick_schedule.h"

namespace platform::hosted_sound {

// At rate 48000 and reload 65536, ticks 1 to 3 fall 2636, 5272 and 7909 samples in.
uint64_t TickSchedule::offsetOf(uint64_t k, uint32_t rate, uint32_t reload) {
    // k < 1193182, rate <= 2^20 and reload <= 2^16 keep this below 2^57.
    return k * rate * reload / kTimerClock;
}

void TickSchedule::start(uint64_t origin, uint32_t reload) {
    origin_ = origin;
    k_ = 0;
    reload_ = reload == 0 ? 65536u : reload;
}

void TickSchedule::advance() {
    if (++k_ == kTimerClock) {
        origin_ += uint64_t{rate_} * reload_;
        k_ = 0;
    }
}

int64_t nanosecondsOf(uint64_t samples, uint32_t rate) {
    const uint64_t whole = samples / rate;
    // Only this remainder, below `rate`, is scaled before its division; `rate` must not be 0.
    const uint64_t part = samples % rate;
    return static_cast<int64_t>(whole * 1000000000u + part * 1000000000u / rate);
}

}  // namespace platform::hosted_sound
