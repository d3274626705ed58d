"""Checks that the recording analysis places note boundaries within half a
sample on synthetic chimes whose boundaries are known: band-limited square
waves with their changes of pitch on the player ticks of the sample clock,
at two sample rates, with noise and 16-bit rounding, starting from silence
at the beginning of a cycle or in the middle of one, and passed through a
low-pass filter as through a resampler. Prints a line for each chime with a
boundary placed wrongly; exit status 1 if there is any."""

import numpy as np

from .analysis import listen
from .notes import NOTE_TICKS, PASS_NOTES, PITCH_HZ, tick_sample
from .synthetic import LEAD_S, render

TOLERANCE_SAMPLES = 0.5
PASSES = 30


def recorded(samples, seed):
    noise = np.random.default_rng(seed).normal(0.0, 1e-4, len(samples))
    return np.round((samples + noise) * 32767.0) / 32767.0


def placed_boundaries(x, rate):
    """Sample positions of the starts of the notes found."""
    return [n.start * rate for n in listen(x, rate).notes]


def low_pass(samples):
    """Through a linear-phase low-pass filter cutting at 0.4 of the sample
    rate, as a resampler passes a recording: the first note rings ahead of
    its start. Returns the samples and the filter's delay."""
    taps = np.arange(-LOW_PASS_DELAY, LOW_PASS_DELAY + 1)
    kernel = np.sinc(2 * 0.4 * taps) * np.hanning(len(taps) + 2)[1:-1]
    return np.convolve(samples, kernel / kernel.sum()), LOW_PASS_DELAY


LOW_PASS_DELAY = 31


def case(rate, cut=0, filtered=False):
    """(name, rate, recording, the true note starts in samples). The first
    cut samples of the chime are left out, so that with cut > 0 the sound
    starts in the middle of a cycle."""
    samples = render([(PITCH_HZ[nominal], NOTE_TICKS) for _ in range(PASSES)
                      for nominal in PASS_NOTES], rate)
    lead = int(LEAD_S * rate)
    samples = np.concatenate((samples[:lead], samples[lead + cut:]))
    # render() advances the phase before it takes each sample, so its wave
    # is that of notes starting one sample earlier than the ticks it is given.
    starts = [lead - 1 - cut + tick_sample(k * NOTE_TICKS, rate) for k in range(3 * PASSES)]
    if cut:
        starts[0] = lead  # where the sound begins
    name = f"{rate} Hz, " + (f"{cut} samples into a cycle" if cut else "from the start of a cycle")
    if filtered:
        samples, delay = low_pass(samples)
        starts = [start + delay for start in starts]
        name += ", low-pass filtered"
    return name, rate, recorded(samples, rate + cut), starts


# 10 samples into a 600 Hz cycle the wave is in the middle of its high half.
CASES = [case(rate, cut) for rate in (48000, 44100) for cut in (0, 10)] + [case(48000, filtered=True)]


def main():
    wrong = 0
    for name, rate, x, starts in CASES:
        placed = placed_boundaries(x, rate)
        if len(placed) != len(starts):
            print(f"{name}: {len(placed)} notes found, expected {len(starts)}")
            wrong += 1
            continue
        errors = np.array(placed) - np.array(starts)
        worst = int(np.argmax(np.abs(errors)))
        if abs(errors[worst]) > TOLERANCE_SAMPLES:
            print(f"{name}: note {worst} starts {errors[worst]:+.3f} samples from sample "
                  f"{starts[worst]}; at most {TOLERANCE_SAMPLES} allowed")
            wrong += 1
    return 1 if wrong else 0

