"""Zero crossings of a recorded square wave, and the note each half-period
between two of them belongs to."""

import numpy as np

from .notes import PASS_NOTES, PITCH_HZ


def zero_crossings(x, level):
    """Times (in samples) of the zero crossings, each confirmed by the wave
    passing +level or -level afterwards."""
    state = np.where(x > level, 1, np.where(x < -level, -1, 0))
    confirmed = np.nonzero(state)[0]
    flips = confirmed[1:][state[confirmed[1:]] != state[confirmed[:-1]]]
    times = []
    for i in flips:
        sign = state[i]
        j = i - 1
        while sign * x[j] > 0:
            j -= 1
        # The crossing lies between samples j and j + 1.
        times.append(j + x[j] / (x[j] - x[j + 1]))
    return np.array(times)


def classify(half_periods, rate, tolerance):
    """The nominal frequency each half-period belongs to, within the
    tolerance (a fraction of the note's half-period), or 0."""
    classes = np.zeros(len(half_periods), dtype=int)
    for nominal in PASS_NOTES:
        expected = rate / (2 * PITCH_HZ[nominal])
        classes[np.abs(half_periods / expected - 1) <= tolerance] = nominal
    return classes
