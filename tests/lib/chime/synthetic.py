"""Synthetic recordings of the chime as a sound device plays it, for
checking the analysis and as a reference.

The tone is a band-limited square wave, phase-continuous across changes of
pitch, with note boundaries on the player ticks of the sample clock (tick k
at sample floor(k * rate * 2048 / 1193182)).
"""

import numpy as np

from .notes import NOTE_TICKS, PASS_NOTES, PITCH_HZ, tick_sample

RATE = 48000
AMPLITUDE = 0.3
LEAD_S = 0.2  # silence before the first note


def render(events, rate=RATE, tail_s=0.6):
    """events: (frequency in Hz or 0 for silence, player ticks) in order."""
    frequency = []
    tick = 0
    for hz, ticks in events:
        length = tick_sample(tick + ticks, rate) - tick_sample(tick, rate)
        frequency.append(np.full(length, float(hz)))
        tick += ticks
    frequency = np.concatenate(frequency)
    phase = np.cumsum(frequency) / rate
    tone = np.zeros(len(frequency))
    for harmonic in range(1, 60, 2):
        audible = harmonic * frequency < 0.45 * rate
        tone += np.where(audible, np.sin(2 * np.pi * harmonic * phase) / harmonic, 0.0)
    tone *= AMPLITUDE * 4 / np.pi * (frequency > 0)
    return np.concatenate((np.zeros(int(LEAD_S * rate)), tone, np.zeros(int(tail_s * rate))))


def passes(count):
    return [(PITCH_HZ[nominal], NOTE_TICKS) for _ in range(count) for nominal in PASS_NOTES]


def ended_by_key(count):
    """count passes, then a 600 Hz note cut in its last tick: the end of a
    pass in which a key was read."""
    return passes(count) + [(PITCH_HZ[600], NOTE_TICKS - 1)]
