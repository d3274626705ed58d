#!/usr/bin/python3
"""Checks a recording of the chime: pitches, note lengths, order, gaps, ending.

usage: analyse_chime.py WAV --ending {pass,one-note,silent}
                        [--exit-before-end SECONDS] [--min-notes N]

--ending says how the run ended:
  pass      a key while chiming: the chime stops at the end of a pass, so the
            last note heard is a 600 Hz note, whole or cut in its last ticks
  one-note  a key other than space waiting at the start: one 600 Hz note
  silent    nothing at all may be heard
--exit-before-end is how long before the end of the recording the process
ended, measured by the wall clock; the sound must not outlast the process.

A stream dropped at a position of the device's clock is heard up to one
block of the null sink past it, as the sink hands each block to its monitor
when it starts rendering it (with 10 ms blocks, a plain ALSA client was
heard 9.6 to 9.8 ms past): so up to 12 ms of the next note may follow the
last one.

Prints what it measured, then one "problem:" line per fault found. Exit
status 0 when the recording is right, 1 when not, 2 when it cannot be read.

The notes are found from the zero crossings: a run of half-periods of one
pitch is one note, and the boundary between two notes is placed where a
phase-continuous change from one pitch to the other fits the crossings on
both sides of it. The pitch of a note is measured over its interior.
"""

import argparse
import sys

import numpy as np

from chime import NOTE_S, NOTE_TICKS, PASS_NOTES, PITCH_HZ, PLAYER_TICK_S, next_note, read_wav

SILENCE_OF_PEAK = 0.05        # below this fraction of the peak a sample is silent
HYSTERESIS_OF_PEAK = 0.2      # a crossing counts once the wave passes this level
GAP_MIN_S = 0.0005            # silence this long inside the chime is a gap
HALF_PERIOD_TOLERANCE = 0.03  # a half-period within 3 % of a note's belongs to it
PITCH_TOLERANCE = 0.001
LENGTH_TOLERANCE_S = 0.001
TAIL_MIN_S = 0.3
OUTLAST_TOLERANCE_S = 0.03
CUT_BEFORE_EXIT_MAX_S = 0.05   # the exit drops the stream: the sound stops with it
SILENT_PEAK = 0.001           # a recording whose peak stays below this is silent


class Note:
    def __init__(self, nominal, start, end, pitch):
        self.nominal = nominal
        self.start = start    # seconds
        self.end = end
        self.pitch = pitch    # Hz, or None when the note is too short to measure

    @property
    def length(self):
        return self.end - self.start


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


def silent_runs(quiet):
    """(start, end) sample ranges of the runs of True in a boolean array."""
    edges = np.diff(np.concatenate(([0], quiet.astype(np.int8), [0])))
    return list(zip(np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0]))


def classify(half_periods, rate):
    """The nominal frequency each half-period belongs to, or 0."""
    classes = np.zeros(len(half_periods), dtype=int)
    for nominal in PASS_NOTES:
        expected = rate / (2 * PITCH_HZ[nominal])
        classes[np.abs(half_periods / expected - 1) <= HALF_PERIOD_TOLERANCE] = nominal
    return classes


def find_notes(crossings, classes, sound_start, sound_end, rate):
    """Notes from runs of half-periods of one pitch; times in seconds."""
    runs = []  # [nominal, first half-period, last half-period]
    for k, nominal in enumerate(classes):
        if nominal == 0:
            continue
        if runs and runs[-1][0] == nominal:
            runs[-1][2] = k
        else:
            runs.append([nominal, k, k])
    # The half-period across a change from 500 to 700 Hz can be as long as
    # one of 600 Hz: a lone half-period between two notes is not a note.
    merged = []
    for index, run in enumerate(runs):
        if 0 < index < len(runs) - 1 and run[1] == run[2]:
            continue
        if merged and merged[-1][0] == run[0]:
            merged[-1][2] = run[2]
        else:
            merged.append(run)
    runs = merged

    notes = []
    start = sound_start / rate
    for index, (nominal, first, last) in enumerate(runs):
        if index + 1 < len(runs):
            following, next_first, _ = runs[index + 1]
            # From the start of this run's last half-period to the end of the
            # next run's first, the phase advances by half a period per
            # half-period; a change of pitch at time b gives
            # f1 (b - t0) + f2 (t1 - b) = half-periods / 2.
            t0 = crossings[last] / rate
            t1 = crossings[next_first + 1] / rate
            halves = next_first + 1 - last
            f1, f2 = PITCH_HZ[nominal], PITCH_HZ[following]
            boundary = (halves / 2 - f2 * t1 + f1 * t0) / (f1 - f2)
            end = min(max(boundary, t0), t1)
        else:
            end = sound_end / rate
        interior = crossings[first + 1:last + 1]
        pitch = None
        if len(interior) >= 20:
            pitch = (len(interior) - 1) * rate / (2 * (interior[-1] - interior[0]))
        notes.append(Note(nominal, start, end, pitch))
        start = end
    return notes


def check_ending(notes, ending, problems):
    """Checks how the chime ended; returns the notes that must be whole.

    The stream is rendered one device buffer ahead of what is heard and
    dropped at the exit, so the last pass is cut where the exit finds the
    device, up to a buffer before its end: the last note heard may be any
    note of that pass. That the cut comes with the exit is checked apart."""
    if ending == "one-note" and (len(notes) != 1 or notes[0].nominal != 600
                                 or notes[0].length > NOTE_S + LENGTH_TOLERANCE_S):
        problems.append("a key waiting at the start must give at most one 600 Hz note, heard: "
                        + " ".join(str(n.nominal) for n in notes))
        return []
    return notes[:-1]


def check_lengths(whole, measured, problems):
    lengths = np.array([n.length for n in whole])
    measured.append(f"note length {lengths.mean() * 1e3:.3f} ms "
                    f"(min {lengths.min() * 1e3:.3f}, max {lengths.max() * 1e3:.3f}, "
                    f"expected {NOTE_S * 1e3:.3f} = {NOTE_TICKS} player ticks) "
                    f"over {len(whole)} notes")
    for n in whole:
        if abs(n.length - NOTE_S) > LENGTH_TOLERANCE_S:
            problems.append(f"{n.nominal} Hz note at {n.start:.4f} s lasts "
                            f"{n.length * 1e3:.3f} ms, expected {NOTE_S * 1e3:.3f} ms")


def analyse(x, rate, ending, exit_before_end, min_notes):
    """Returns (measured lines, problems)."""
    measured, problems = [], []
    duration = len(x) / rate
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    measured.append(f"recording {duration:.3f} s, peak {peak:.3f} of full scale")

    if peak < SILENT_PEAK:
        # A key waiting at the start may end the run before the device
        # has played anything.
        if ending == "pass":
            problems.append("nothing was heard")
        return measured, problems
    if ending == "silent":
        problems.append(f"sound was heard (peak {peak:.3f} of full scale)")
        return measured, problems

    loud = np.nonzero(np.abs(x) >= SILENCE_OF_PEAK * peak)[0]
    sound_start, sound_end = int(loud[0]), int(loud[-1]) + 1
    measured.append(f"sound from {sound_start / rate:.4f} s to {sound_end / rate:.4f} s")

    quiet = np.abs(x[sound_start:sound_end]) < SILENCE_OF_PEAK * peak
    for begin, end in silent_runs(quiet):
        if (end - begin) / rate >= GAP_MIN_S:
            problems.append(f"gap of {(end - begin) / rate * 1e3:.2f} ms "
                            f"at {(sound_start + begin) / rate:.4f} s")

    crossings = zero_crossings(x, HYSTERESIS_OF_PEAK * peak)
    if len(crossings) < 3:
        problems.append(f"{(sound_end - sound_start) / rate * 1e3:.2f} ms of sound, too little for a note")
        return measured, problems
    classes = classify(np.diff(crossings), rate)
    notes = find_notes(crossings, classes, sound_start, sound_end, rate)
    if not notes:
        problems.append("none of the chime's pitches found in the sound")
        return measured, problems
    measured.append(f"{len(notes)} notes: " + " ".join(str(n.nominal) for n in notes[:12])
                    + (" ..." if len(notes) > 12 else ""))

    if notes[0].nominal != 600:
        problems.append(f"the chime starts with a {notes[0].nominal} Hz note, expected 600 Hz")
    for previous, note in zip(notes, notes[1:]):
        if note.nominal != next_note(previous.nominal):
            problems.append(f"{previous.nominal} Hz is followed by {note.nominal} Hz "
                            f"at {note.start:.4f} s, expected {next_note(previous.nominal)} Hz")
    if len(notes) < min_notes:
        problems.append(f"only {len(notes)} notes heard, expected at least {min_notes}")

    for nominal in PASS_NOTES:
        pitches = [n.pitch for n in notes if n.nominal == nominal and n.pitch is not None]
        if not pitches:
            continue
        expected = PITCH_HZ[nominal]
        measured.append(f"{nominal} Hz notes: pitch {np.mean(pitches):.3f} Hz "
                        f"(min {min(pitches):.3f}, max {max(pitches):.3f}, "
                        f"expected {expected:.3f}) over {len(pitches)} notes")
        for n in notes:
            if n.nominal == nominal and n.pitch is not None \
                    and abs(n.pitch / expected - 1) > PITCH_TOLERANCE:
                problems.append(f"note at {n.start:.4f} s is {n.pitch:.3f} Hz, "
                                f"expected {expected:.3f} Hz within 0.1 %")

    measured.append(f"first note {notes[0].length * 1e3:.3f} ms; last notes: "
                    + ", ".join(f"{n.nominal} Hz {n.length * 1e3:.3f} ms" for n in notes[-2:]))
    whole = check_ending(notes, ending, problems)
    if whole:
        check_lengths(whole, measured, problems)

    tail = duration - sound_end / rate
    if tail < TAIL_MIN_S:
        problems.append(f"only {tail:.3f} s recorded after the sound, "
                        f"too little to tell that it stopped")
    if exit_before_end is not None:
        exit_at = duration - exit_before_end
        outlast = sound_end / rate - exit_at
        measured.append(f"sound ended {-outlast * 1e3:.1f} ms before the process ended "
                        f"(wall clock, about 20 ms uncertain)")
        if outlast > OUTLAST_TOLERANCE_S:
            problems.append(f"sound went on {outlast * 1e3:.1f} ms after the process ended")
        if ending == "pass" and -outlast > CUT_BEFORE_EXIT_MAX_S:
            problems.append(f"sound stopped {-outlast * 1e3:.1f} ms before the process ended, "
                            f"expected it to be cut by the exit")
    return measured, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("wav")
    parser.add_argument("--ending", required=True,
                        choices=("pass", "one-note", "silent"))
    parser.add_argument("--exit-before-end", type=float)
    parser.add_argument("--min-notes", type=int, default=1)
    args = parser.parse_args()
    try:
        x, rate = read_wav(args.wav)
    except (OSError, ValueError) as error:
        print(f"problem: {error}")
        return 2
    measured, problems = analyse(x, rate, args.ending, args.exit_before_end, args.min_notes)
    for line in measured:
        print(f"measured: {line}")
    for line in problems:
        print(f"problem: {line}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
