#!/usr/bin/python3
"""Synthetic recordings of the chime, right and with faults.

usage: synthetic_chime.py chime OUT.wav   a right chime of three passes that
                                           ends as after a key, then silence
       synthetic_chime.py silence OUT.wav  100 ms of silence

The tone is a band-limited square wave, phase-continuous across changes of
pitch, with note boundaries on the player ticks of the sample clock (tick k
at sample floor(k * rate * 2048 / 1193182)).
"""

import sys

import numpy as np

from chime import NOTE_TICKS, PASS_NOTES, PITCH_HZ, TIMER_CLOCK_HZ, write_wav

RATE = 48000
AMPLITUDE = 0.3
LEAD_S = 0.2  # silence before the first note


def tick_sample(tick, rate=RATE):
    return tick * rate * 2048 // TIMER_CLOCK_HZ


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


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("chime", "silence"):
        print(__doc__, file=sys.stderr)
        return 2
    if sys.argv[1] == "chime":
        samples = render(ended_by_key(3))
    else:
        samples = np.zeros(RATE // 10)
    write_wav(sys.argv[2], samples, RATE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
