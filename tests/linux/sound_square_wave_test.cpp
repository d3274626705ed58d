#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/hosted_sound/square_wave.h"

namespace {

using platform::hosted_sound::SpeakerState;
using platform::hosted_sound::SquareWave;

std::vector<int16_t> render(SquareWave& wave, size_t count) {
    std::vector<int16_t> out(count);
    wave.render(out.data(), out.size());
    return out;
}

// From the first to the last rising zero crossing, each placed between two
// samples by linear interpolation.
double measuredFrequency(const std::vector<int16_t>& s, uint32_t rate) {
    double first = -1.0;
    double last = -1.0;
    int cycles = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double x = static_cast<double>(i - 1) +
                             static_cast<double>(-s[i - 1]) / static_cast<double>(s[i] - s[i - 1]);
            if (first < 0.0) {
                first = x;
            } else {
                ++cycles;
            }
            last = x;
        }
    }
    return cycles > 0 ? cycles * static_cast<double>(rate) / (last - first) : 0.0;
}

TEST(SoundSquareWave, SoundsTheTimerPitchWithinATenthOfAPercent) {
    // The chime, the lowest and highest pitches the sound service gives,
    // divisor 0 (65536), and two pitches above a sixth of the rate.
    const uint16_t divisors[] = {1988, 2386, 1704, 32248, 36 * 3, 0, 100, 60};
    for (uint32_t rate : {48000u, 44100u}) {
        for (uint16_t divisor : divisors) {
            const double expected = 1193182.0 / (divisor == 0 ? 65536.0 : divisor);
            if (expected >= rate / 2.0) {
                continue;
            }
            SquareWave wave(rate);
            wave.set({true, true, divisor});
            const auto samples = render(wave, rate * 3);
            EXPECT_NEAR(measuredFrequency(samples, rate), expected, expected * 0.001)
                << "divisor " << divisor << " at " << rate << " Hz";
        }
    }
}

TEST(SoundSquareWave, IsSilentUnlessGatedOnWithADivisorBelowHalfTheRate) {
    const SpeakerState silent[] = {
        {false, false, 0},    // nothing set
        {true, false, 1988},  // gate on, channel set up but no divisor yet
        {false, true, 1988},  // divisor, gate off
        {true, true, 18},     // 66 kHz: nothing of it below half the rate
        {true, true, 49},     // 24.35 kHz, just above half of 48000
    };
    for (const SpeakerState& state : silent) {
        SquareWave wave(48000);
        wave.set({true, true, 1988});
        render(wave, 1000);
        wave.set(state);
        EXPECT_FALSE(wave.sounding());
        for (int16_t v : render(wave, 4800)) {
            ASSERT_EQ(v, 0) << state.gate << state.loaded << " " << state.divisor;
        }
    }
}

TEST(SoundSquareWave, HasAModerateAmplitude) {
    SquareWave wave(48000);
    wave.set({true, true, 1988});
    int peak = 0;
    for (int16_t v : render(wave, 48000)) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    EXPECT_GT(peak, 32767 / 8);
    EXPECT_LT(peak, 32767 / 2);
}

// Where a naive square wave would be high or low, from a phase that runs on
// through the pitch change without a jump.
TEST(SoundSquareWave, KeepsItsPhaseAcrossAPitchChange) {
    const uint32_t rate = 48000;
    const size_t change = 1234;  // in the middle of a half cycle of 600 Hz
    SquareWave wave(rate);
    wave.set({true, true, 1988});
    auto samples = render(wave, change);
    wave.set({true, true, 2386});
    const auto after = render(wave, 4000);
    samples.insert(samples.end(), after.begin(), after.end());

    const double f1 = 1193182.0 / 1988;
    const double f2 = 1193182.0 / 2386;
    int compared = 0;
    for (size_t n = 0; n < samples.size(); ++n) {
        const double x = static_cast<double>(n);
        const double c = static_cast<double>(change);
        const double cycles = n < change ? x * f1 / rate : c * f1 / rate + (x - c) * f2 / rate;
        const double phase = cycles - std::floor(cycles);
        const double perSample = (n < change ? f1 : f2) / rate;
        const double fromEdge = std::min({phase, std::fabs(phase - 0.5), 1.0 - phase}) / perSample;
        if (fromEdge < 2.0) {
            continue;  // the band-limited edge spreads over two samples
        }
        ++compared;
        ASSERT_EQ(samples[n] > 0, phase < 0.5) << "sample " << n;
    }
    EXPECT_GT(compared, 4000);

    // No step at the change beyond what the wave has anyway.
    int steepest = 0;
    for (size_t n = 1; n < samples.size(); ++n) {
        if (n < change - 2 || n > change + 2) {
            steepest = std::max(steepest, std::abs(samples[n] - samples[n - 1]));
        }
    }
    for (size_t n = change - 2; n <= change + 2; ++n) {
        EXPECT_LE(std::abs(samples[n] - samples[n - 1]), steepest);
    }
}

TEST(SoundSquareWave, StartsACycleWhenTheGateOpens) {
    SquareWave wave(48000);
    wave.set({true, true, 1988});
    render(wave, 555);  // into the low half
    wave.set({false, true, 1988});
    render(wave, 100);
    wave.set({true, true, 1988});
    const auto samples = render(wave, 30);
    for (size_t n = 2; n < samples.size(); ++n) {
        EXPECT_GT(samples[n], 0) << n;
    }
}

}  // namespace
