"""Runs analyse_chime.py --dosbox on synthetic DOSBox recordings, right and
faulty, and reports any it does not judge as it should. Prints nothing and exits 0
when all are told apart."""

import os
import subprocess
import sys
import tempfile

import numpy as np

from .notes import TIMER_CLOCK_HZ
from .synthetic_dosbox import chime, drop_samples, render, square_wave_edges
from .wav import write_raw

RATE = 32000
# The command, in the folder above this package.
ANALYSE_CHIME = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                             "analyse_chime.py")


def recording(notes, path, drops_every=300, gap_at=None):
    edges, end = square_wave_edges(notes, int(0.2 * TIMER_CLOCK_HZ))
    samples = render(edges, end, RATE)
    if gap_at is not None:
        start = int(gap_at * RATE)
        samples[start:start + int(0.004 * RATE)] = -5000.0
    write_raw(drop_samples(samples, drops_every), path)


CASES = [
    # name, notes, ending, right, extra recording options
    ("the chime, Enter: 33 ticks a note", chime(last_ticks=32), "key", True, {}),
    ("the chime without dropped samples", chime(last_ticks=32), "key", True,
     {"drops_every": 10 ** 9}),
    ("32 ticks a note", chime(note_ticks=32, last_ticks=31), "key", False, {}),
    ("34 ticks a note", chime(note_ticks=34, last_ticks=33), "key", False, {}),
    ("the 500 Hz notes 34 ticks", [(d, 34 if d == 2386 else 33) for d, _ in chime(last_ticks=32)],
     "key", False, {}),
    ("a 600 Hz divisor 0.15 % off", chime(divisors=(1991, 2386, 1704), last_ticks=32),
     "key", False, {}),
    ("a 4 ms gap", chime(last_ticks=32), "key", False, {"gap_at": 1.0}),
    ("the notes in the wrong order", chime(divisors=(1988, 1704, 2386), last_ticks=32),
     "key", False, {}),
    ("the pass not played out", chime(passes=11, extra=[(2386, 33)]), "key", False, {}),
    ("the space bar: a whole 600 Hz note, 500 Hz cut", chime(extra=[(2386, 2)]),
     "space", True, {}),
    ("the space bar: 600 Hz cut in its last tick", chime(last_ticks=32), "space", True, {}),
    ("the space bar, and the 500 Hz note goes on", chime(extra=[(2386, 20)]),
     "space", False, {}),
    ("a key waiting: one note", [(1988, 32)], "one-note", True, {}),
    ("a key waiting, and a whole pass", chime(passes=1, last_ticks=32), "one-note", False, {}),
]


def judged_right(path, ending):
    result = subprocess.run([sys.executable, ANALYSE_CHIME, path, "--dosbox",
                             "--ending", ending, "--rate", str(RATE)],
                            capture_output=True, text=True, check=False)
    return result.returncode == 0, result.stdout


def main():
    wrong = []
    with tempfile.TemporaryDirectory() as folder:
        for index, (name, notes, ending, right, options) in enumerate(CASES):
            path = os.path.join(folder, f"case{index}.raw")
            recording(notes, path, **options)
            passed, output = judged_right(path, ending)
            if passed != right:
                wrong.append(f"{name}: judged {'right' if passed else 'faulty'}, "
                             f"it is {'right' if right else 'faulty'}\n{output}")
        silent = os.path.join(folder, "silent.raw")
        write_raw(np.full(RATE, -5000.0), silent)
        for ending, right in (("silent", True), ("key", False)):
            passed, output = judged_right(silent, ending)
            if passed != right:
                wrong.append(f"silence as {ending}: judged {'right' if passed else 'faulty'}\n{output}")
    for line in wrong:
        print(f"problem: {line}")
    return 1 if wrong else 0

