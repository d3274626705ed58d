"""The chime as DOSBox's speaker renders it, for checking the analysis: a
square wave of +-5000 whose count is reloaded at each half-cycle's end (a
reload at the end of a first half keeps the counter where it stood, so the
second half runs to the new full count), averaged over each sample, with
the speaker's level at -5000 while it is off, and samples dropped here and
there as DOSBox's mixer drops them."""

import numpy as np

from .notes import DIVISOR, NOTE_TICKS, PASS_NOTES, PLAYER_TICK_RELOAD, TIMER_CLOCK_HZ

LEVEL = 5000.0
CHIME_DIVISORS = tuple(DIVISOR[nominal] for nominal in PASS_NOTES)


def square_wave_edges(notes, start_clock):
    """Edges (timer clock, level) of the speaker for notes given as
    (divisor, player ticks), each divisor written at its note's first
    tick and loaded at the next half-cycle's end; the speaker goes off
    after the last note."""
    edges = [(start_clock, -LEVEL)]
    clock = write = start_clock
    index = 0.0
    half = full = pending = None
    for divisor, ticks in notes:
        if full is None:
            half, full = divisor / 2, float(divisor)
        else:
            pending = divisor
        end = write + ticks * PLAYER_TICK_RELOAD
        while True:
            next_edge = clock + (half - index if index < half else full - index)
            if next_edge >= end:
                index += end - clock
                clock = end
                break
            clock = next_edge
            if index < half:
                index = half
                edges.append((clock, -LEVEL))
            else:
                index = 0.0
                edges.append((clock, LEVEL))
            if pending is not None:
                half, full, pending = pending / 2, float(pending), None
        write = end
    edges.append((write, -LEVEL))
    return edges, write


def render(edges, end_clock, rate, tail_s=0.6):
    """Samples of the speaker's level, each the mean over its span; 0
    before the first edge."""
    span = TIMER_CLOCK_HZ / rate
    total = end_clock + tail_s * TIMER_CLOCK_HZ
    bounds = np.arange(int(total / span) + 1) * span
    times = np.array([t for t, _ in edges] + [total])
    levels = np.array([level for _, level in edges])
    # The integral of the level up to each edge, then up to each bound.
    integral = np.concatenate(([0.0], np.cumsum(levels * np.diff(times))))
    at = np.clip(np.searchsorted(times, bounds, side="right") - 1, 0, len(levels) - 1)
    area = np.where(bounds < times[0], 0.0, integral[at] + levels[at] * (bounds - times[at]))
    return np.diff(area) / span


def drop_samples(samples, every, seed=1):
    rng = np.random.default_rng(seed)
    keep = rng.random(len(samples)) >= 1.0 / every
    return samples[keep]


def chime(note_ticks=NOTE_TICKS, passes=12, divisors=CHIME_DIVISORS, last_ticks=None, extra=()):
    """The notes of `passes` passes of 600, 500 and 700 Hz notes of
    `note_ticks` each and the 600 Hz note after them, cut to `last_ticks`
    if given; then the `extra` notes (divisor, ticks)."""
    notes = [(divisors[k % 3], note_ticks) for k in range(3 * passes + 1)]
    if last_ticks is not None:
        notes[-1] = (notes[-1][0], last_ticks)
    notes += list(extra)
    return notes
