"""Runs the recording analysis on synthetic recordings: it must accept the
right ones and name the fault in each faulty one. Prints one line per
recording that it judges wrongly; exit status 1 if there is any."""

import numpy as np

from .analysis import analyse
from .notes import NOTE_S, NOTE_TICKS, PITCH_HZ
from .synthetic import LEAD_S, RATE, ended_by_key, passes, render

NOISE = np.random.default_rng(1).normal(0.0, 1e-4, 10 * RATE)


def recorded(events, rate=RATE, tail_s=0.6):
    samples = render(events, rate, tail_s=tail_s)
    return samples + NOISE[:len(samples)], rate


def with_silence(recording, at_s, length_s):
    samples, rate = recording
    at = int(at_s * rate)
    return np.concatenate((samples[:at], np.zeros(int(length_s * rate)), samples[at:])), rate


def without_start(recording, length_s):
    """The recording with the first length_s of its sound made silent."""
    samples, rate = recording
    start = int(LEAD_S * rate)
    samples = samples.copy()
    samples[start:start + int(length_s * rate)] = 0.0
    return samples, rate


def note(nominal, ticks=NOTE_TICKS, factor=1.0):
    return (PITCH_HZ[nominal] * factor, ticks)


SWAPPED = passes(1) + [note(600), note(700), note(500)] + ended_by_key(1)
LONG_NOTES = [note(nominal, NOTE_TICKS + 1) for nominal in (600, 500, 700) * 3] + [note(600, 32)]
# The third note starts after the lead and 2 notes; silence inserted 10 ms into it
# splits one note, silence inserted at its start falls between two notes.
THIRD_NOTE_S = LEAD_S + 2 * NOTE_S

# (what the recording is, (samples, rate), the ending, the exit before its end, a phrase the
# analysis must report, or None when it must accept the recording)
CASES = [
    ("a chime ended by a key", recorded(ended_by_key(3)), "key", 0.6, None),
    ("a chime ended by a key, at 44.1 kHz", recorded(ended_by_key(3), 44100), "key", None, None),
    ("a chime ended by a key with its last note whole", recorded(passes(4)), "key", None,
     "cut in its last player tick"),
    ("a chime ended by a key a note early", recorded(passes(3) + [note(600), note(500)]), "key",
     None, "500 and 700 Hz notes"),
    ("a chime ended by the space bar", recorded(passes(3) + [note(600), note(500, 2)]),
     "space", None, None),
    ("a chime ended by the space bar after a whole 600 Hz note", recorded(passes(3) + [note(600)]),
     "space", None, None),
    ("10 ms of the next note after the space bar, one block of the sink",
     recorded(passes(3) + [note(600), note(500, 6)]), "space", None, None),
    ("a chime ended by the space bar with a tick of the next note",
     recorded(passes(3) + [note(600), note(500, 1)]), "space", None, None),
    ("a chime ended by the space bar early in the 600 Hz note's last tick",
     recorded(passes(3) + [note(600, 32)]), "space", None, None),
    ("a chime ended by the space bar a buffer early", recorded(passes(3) + [note(600, 4)]),
     "space", None, "600 Hz note sounded into its last tick"),
    ("a chime ended by the space bar too late", recorded(passes(3) + [note(600), note(500, 25)]),
     "space", None, "cut within 30 ms"),
    ("one note for a key typed ahead", recorded([note(600, 32)]), "one-note", None, None),
    ("a whole note for a key typed ahead", recorded([note(600)]), "one-note", None,
     "cut in its last player tick"),
    ("silence", (NOISE[:RATE], RATE), "silent", None, None),
    ("a 2 ms gap between two notes", with_silence(recorded(ended_by_key(3)), THIRD_NOTE_S, 0.002),
     "pass", None, "gap of 2.00 ms"),
    ("a 0.6 ms gap inside a note",
     with_silence(recorded(ended_by_key(3)), THIRD_NOTE_S + 0.01, 0.0006), "pass", None, "gap of 0.5"),
    ("a 700 Hz note 0.2 % sharp", recorded(passes(1) + [note(600), note(500), note(700, factor=1.002)]
                                            + ended_by_key(1)), "pass", None, "within 0.1 %"),
    ("500 and 700 Hz swapped", recorded(SWAPPED), "pass", None, "600 Hz is followed by 700 Hz"),
    ("notes of 34 ticks", recorded(LONG_NOTES), "pass", None, "lasts 58.3"),
    ("a first note 3 ms short", without_start(recorded(ended_by_key(3)), 0.003), "pass", None,
     "lasts 53.6"),
    ("a chime that stops 200 ms before the process ends", recorded(ended_by_key(3)), "pass",
     0.4, "before the process ended"),
    ("a chime cut inside a 700 Hz note", recorded(passes(3) + [note(600), note(500), note(700, 8)]),
     "key", 0.6, "500 and 700 Hz notes"),
    ("nothing heard for a key typed ahead", (NOISE[:RATE], RATE), "one-note", None,
     "nothing was heard"),
    ("a first note missing", recorded(passes(3)[1:] + [note(600, 32)]), "pass", None,
     "starts with a 500 Hz"),
    ("four notes for a key typed ahead", recorded(ended_by_key(1)), "one-note", None,
     "one 600 Hz note cut in its last player tick"),
    ("a tone where silence is expected", recorded([note(600, 32)]), "silent", None, "sound was heard"),
    ("nothing where a chime is expected", (NOISE[:RATE], RATE), "pass", None, "nothing was heard"),
    ("sound 100 ms past the end of the process", recorded(ended_by_key(3)), "pass", 0.7,
     "after the process ended"),
    ("a recording stopped right after the sound", recorded(ended_by_key(3), tail_s=0.1), "pass", None,
     "too little"),
]


def main():
    wrong = 0
    for name, (samples, rate), ending, exit_before_end, phrase in CASES:
        _, problems = analyse(samples, rate, ending, exit_before_end, min_notes=1)
        if phrase is None and problems:
            print(f"{name}: rejected: " + "; ".join(problems))
            wrong += 1
        elif phrase is not None and not any(phrase in p for p in problems):
            print(f"{name}: expected a problem with '{phrase}', got: "
                  + ("; ".join(problems) or "none"))
            wrong += 1
    return 1 if wrong else 0

