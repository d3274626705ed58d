"""Runs the analysis of a chime across a server's return on synthetic recordings: it must accept a chime that comes back in step and
name the fault in each faulty one. Prints one line per pair of recordings
that it judges wrongly; exit status 1 if there is any."""

import numpy as np

from .notes import NOTE_TICKS, PASS_NOTES, PITCH_HZ, PLAYER_TICK_S
from .return_analysis import Sound, analyse
from .synthetic import LEAD_S, RATE, passes, render

NOISE = np.random.default_rng(2).normal(0.0, 1e-4, 10 * RATE)
TAIL_S = 0.6
# When the first recording began, by the wall clock, in seconds.
BEFORE_START_S = 1000.0
# The player tick at which the second recording hears the chime again.
BACK_TICK = 1040


def recorded(events, tail_s=TAIL_S):
    samples = render(events, RATE, tail_s=tail_s)
    return samples + NOISE[:len(samples)]


def resumed(at_tick, pass_start=False):
    """The chime from player tick at_tick of the run on: the rest of the note
    sounding then, whole notes, and a 600 Hz note cut in its last tick; with
    pass_start, a new pass from a whole 600 Hz note instead."""
    first = 0 if pass_start else at_tick // NOTE_TICKS
    rest = NOTE_TICKS if pass_start else NOTE_TICKS - at_tick % NOTE_TICKS
    nominals = [PASS_NOTES[(first + k) % 3] for k in range(30)]
    events = [(PITCH_HZ[nominals[0]], rest)]
    events += [(PITCH_HZ[nominal], NOTE_TICKS) for nominal in nominals[1:]]
    return events + [(PITCH_HZ[600], NOTE_TICKS - 1)]


BEFORE = recorded(passes(4))
CHIME_START_S = BEFORE_START_S + LEAD_S


def pair(after=None, shift_s=0.0, back_after_s=0.3):
    """The two recordings and the wall times of the return and the exit: the
    second heard from BACK_TICK on, shift_s late, back_after_s after the
    return."""
    after = recorded(resumed(BACK_TICK)) if after is None else after
    sound_start = CHIME_START_S + BACK_TICK * PLAYER_TICK_S + shift_s
    after_start = sound_start - LEAD_S
    exited = after_start + len(after) / RATE - TAIL_S
    return (Sound(BEFORE, RATE, arrivals(len(BEFORE), BEFORE_START_S)),
            Sound(after, RATE, arrivals(len(after), after_start)), sound_start - back_after_s, exited)


def arrivals(samples, start_s, block=512, delay_s=0.005):
    """Blocks of a recording that began at start_s, each arriving delay_s
    after its last sample."""
    return [(n, start_s + n / RATE + delay_s) for n in range(block, samples + 1, block)]


def with_gap(samples, at_s, length_s):
    at = int(at_s * RATE)
    return np.concatenate((samples[:at], np.zeros(int(length_s * RATE)), samples[at:]))


# (what the recordings are, the pair, a phrase the analysis must report, or
# None when it must accept them)
CASES = [
    ("the chime back in step", pair(), None),
    ("the chime back in step, 0.1 ms late", pair(shift_s=0.0001), None),
    ("the chime back 12 ms late", pair(shift_s=0.012), "out of step"),
    ("a new pass from the return on", pair(recorded(resumed(BACK_TICK, pass_start=True))),
     "out of step"),
    ("the chime back 2.5 s after the server", pair(back_after_s=2.5), "came back 2.50"),
    ("nothing after the return", pair(NOISE[:2 * RATE]), "not heard again"),
    ("a 2 ms gap after the return", pair(with_gap(recorded(resumed(BACK_TICK)), LEAD_S + 0.5, 0.002)),
     "gap of 2.00 ms"),
]


def main():
    wrong = 0
    for name, (before, after, returned, exited), phrase in CASES:
        _, problems = analyse(before, after, returned, exited)
        if phrase is None and problems:
            print(f"{name}: rejected: " + "; ".join(problems))
            wrong += 1
        elif phrase is not None and not any(phrase in p for p in problems):
            print(f"{name}: expected a problem with '{phrase}', got: " + ("; ".join(problems) or "none"))
            wrong += 1
    return 1 if wrong else 0

