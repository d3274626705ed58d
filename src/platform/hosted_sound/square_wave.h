// The PC speaker as timer channel 2 drives it: a square wave of
// 1193182 / divisor Hz behind the gate of port 61h, rendered band-limited at
// the sample rate of the sound device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/timer.h"

namespace platform::hosted_sound {

// What the speaker is doing from a given sample on.
struct SpeakerState {
    bool gate = false;     // port 61h bits 0 and 1, set or cleared together
    bool loaded = false;   // channel 2 has had a divisor since it was set up
    uint16_t divisor = 0;  // 0 stands for 65536, as on the timer

    bool operator==(const SpeakerState&) const = default;
};

class SquareWave {
public:
    static constexpr uint32_t kTimerClock = platform::timer::inputClockHz;
    // About a quarter of full scale: clearly heard, never harsh.
    static constexpr double kDefaultAmplitude = 8000.0;

    explicit SquareWave(uint32_t rate, double amplitude = kDefaultAmplitude);

    // Takes effect from the next sample rendered. A new divisor keeps the
    // phase, so the wave changes pitch without a jump; the wave starts from
    // the beginning of a cycle when the gate opens or after the channel was
    // set up again.
    void set(const SpeakerState& state);
    const SpeakerState& state() const { return state_; }

    void render(int16_t* out, size_t count);

    // The gate is open, a divisor is loaded and the pitch is below half the
    // sample rate (higher pitches have no harmonic the device can carry and
    // are rendered as silence).
    bool sounding() const { return shape_ != Shape::Silent; }

    static double frequencyOf(uint16_t divisor);

private:
    enum class Shape : uint8_t { Silent, Square, Sine };

    uint32_t rate_;
    double amplitude_;
    SpeakerState state_;
    Shape shape_ = Shape::Silent;
    uint32_t phase_ = 0;      // position in the cycle, 2^32 is one cycle
    uint32_t increment_ = 0;  // per sample
};

}  // namespace platform::hosted_sound
