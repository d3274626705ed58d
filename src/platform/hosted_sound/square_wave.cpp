#include "platform/hosted_sound/square_wave.h"

#include <cmath>
#include <numbers>

namespace platform::hosted_sound {

namespace {

constexpr double kCycle = 4294967296.0;  // 2^32

// The polynomial correction of a unit step that a naive square wave takes
// at phase 0 (t is the phase in cycles, dt the phase advance per sample):
// it spreads each edge over two samples and takes most of the aliasing out.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

SquareWave::SquareWave(uint32_t rate, double amplitude) : rate_(rate), amplitude_(amplitude) {}

double SquareWave::frequencyOf(uint16_t divisor) {
    const uint32_t d = divisor == 0 ? 65536u : divisor;
    return static_cast<double>(kTimerClock) / static_cast<double>(d);
}

void SquareWave::set(const SpeakerState& state) {
    const bool restart = (state.gate && !state_.gate) || (state.loaded && !state_.loaded);
    state_ = state;
    if (restart) {
        phase_ = 0;
    }
    if (!state_.gate || !state_.loaded || rate_ == 0) {
        shape_ = Shape::Silent;
        return;
    }
    const uint64_t d = state_.divisor == 0 ? 65536u : state_.divisor;
    // 2^32 * (1193182 / d) / rate, rounded; fits in 64 bits for every d.
    const uint64_t denominator = d * rate_;
    const uint64_t increment = ((uint64_t{kTimerClock} << 32) + denominator / 2) / denominator;
    if (increment >= (uint64_t{1} << 31)) {
        shape_ = Shape::Silent;  // at or above half the sample rate
        return;
    }
    increment_ = static_cast<uint32_t>(increment);
    // Above a sixth of the rate the third harmonic is past half the rate:
    // the band-limited square is its fundamental alone.
    shape_ = increment * 6 > (uint64_t{1} << 32) ? Shape::Sine : Shape::Square;
}

void SquareWave::render(int16_t* out, size_t count) {
    switch (shape_) {
    case Shape::Silent:
        for (size_t i = 0; i < count; ++i) {
            out[i] = 0;
        }
        return;
    case Shape::Sine: {
        const double gain = amplitude_ * 4.0 / std::numbers::pi;
        for (size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(phase_) / kCycle;
            out[i] = static_cast<int16_t>(std::lrint(gain * std::sin(2.0 * std::numbers::pi * t)));
            phase_ += increment_;
        }
        return;
    }
    case Shape::Square: {
        const double dt = static_cast<double>(increment_) / kCycle;
        const auto high = static_cast<int16_t>(std::lrint(amplitude_));
        const auto low = static_cast<int16_t>(std::lrint(-amplitude_));
        for (size_t i = 0; i < count; ++i) {
            // Away from both edges the corrections are nought: the sample is
            // the wave's level as it is.
            const uint32_t fromFalling = phase_ - 0x80000000u;
            if (phase_ >= increment_ && fromFalling >= increment_ && phase_ <= ~increment_ &&
                fromFalling <= ~increment_) {
                out[i] = phase_ < 0x80000000u ? high : low;
                phase_ += increment_;
                continue;
            }
            const double t = static_cast<double>(phase_) / kCycle;
            const double falling = static_cast<double>(static_cast<uint32_t>(phase_ + 0x80000000u)) / kCycle;
            double v = phase_ < 0x80000000u ? 1.0 : -1.0;
            v += polyBlep(t, dt);
            v -= polyBlep(falling, dt);
            out[i] = static_cast<int16_t>(std::lrint(amplitude_ * v));
            phase_ += increment_;
        }
        return;
    }
    }
}

}  // namespace platform::hosted_sound
