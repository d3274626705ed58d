"""The analysis of the chime in the sound DOSBox mixed: pitches, note
lengths, order, gaps and how it ended.

The recording is what SDL's disk driver wrote: 16-bit little-endian stereo
frames. The endings (notes.ENDINGS) it tells apart:
  key       the pass is played out, the last note is a 600 Hz note, whole
            or cut in its last player tick, which DOSBox's speaker does not
            tell apart
  space     the last note is a 600 Hz note, whole or cut in its last player
            tick; at most the very start of the 500 Hz note follows
  one-note  one 600 Hz note, nothing more
  silent    nothing at all may be heard
and one of its own:
  tones     not PLIX but steady tones of the chime's pitches, as long as
            they like: only their pitches, order and gaps are checked

DOSBox's speaker is a square wave of +-5000 whose count is reloaded at the
end of each half-cycle, so a note begins and ends on a half-cycle edge of
the wave before it: a single note may be heard up to half a period longer
or shorter than its 33 player ticks, and the first half-cycle of a note
can be a mixture of both counts. Over many notes these errors cancel.
DOSBox's mixer also drops a single sample now and then, when its host
writes the sound slower than it is made. So the pitch is taken from the
median half-period, which no dropped sample moves; a note lasts from the
last regular half-cycle of the note before to its own last, its regular
half-cycles counted at that median; and the cadence is the mean length of
the notes of each pitch, which must be within 0.3 player ticks of 33, far
from a wrong count of 32 or 34. DOSBox also sounds the first note after the speaker was silent only
from the end of the half-cycle it was in, so the first note is not
measured.

Given the clock ticks that the BIOS counted while the program ran (the
launcher's ticks=), the analysis checks the clock's rate: the player passes
one player tick in 32 on to the BIOS, so over the chime the clock must keep its rate of one tick per 65536
counts of the timer. The chime's length is the sum of its notes' lengths
in player ticks, the first counted as whole, as it is heard only in part.
The few milliseconds before and after the chime, and where the first and
last clock tick fall, add or take a tick or so: over 10 s of chime that is
within half a player tick of 32 per clock tick, well clear of one in 31 or
33.

analyse_file() gives the findings on a recording's file.
"""

import numpy as np

from .crossings import classify, zero_crossings
from .notes import (CLOCK_TICK_S, NOTE_TICKS, PASS_NOTES, PITCH_HZ, PLAYER_TICK_S,
                    PITCH_TOLERANCE, PLAYER_TICKS_PER_CLOCK_TICK, order_problems)
from .wav import read_raw

ENDINGS = ("key", "space", "one-note", "silent", "tones")

SILENT_LEVEL = 500            # a wave that never passes this is silence (full swing 5000)
HYSTERESIS = 0.2              # a crossing counts once the wave passes this part of its peak
HALF_PERIOD_TOLERANCE = 0.08  # a dropped sample shortens a 600 Hz half-cycle by 4 %
TRANSITION_MAX = 2            # runs this short are the mixed half-cycles at a change
GAP_FACTOR = 1.5              # a pause this much longer than a 500 Hz half-cycle is a gap
MEAN_LENGTH_TOLERANCE = 0.3   # player ticks
NOTE_LENGTH_TOLERANCE = 1.2   # player ticks: half a period at each end, and a little
CUT_SHORT_TICKS = 6           # the 500 Hz note cut by the space bar's ending
TAIL_MIN_S = 0.3
CLOCK_RATE_TOLERANCE = 0.5    # player ticks per clock tick


class Note:
    def __init__(self, nominal, first, last):
        self.nominal = nominal
        self.first, self.last = first, last   # indices of its half-cycles
        self.start = self.end = 0.0           # samples
        self.ticks = 0.0


def find_notes(classes):
    runs = []
    for k, nominal in enumerate(classes):
        if runs and runs[-1][0] == nominal:
            runs[-1][2] = k
        else:
            runs.append([nominal, k, k])
    notes = []
    for nominal, first, last in runs:
        if nominal == 0 or last - first + 1 <= TRANSITION_MAX:
            continue
        if notes and notes[-1].nominal == nominal:
            notes[-1].last = last
        else:
            notes.append(Note(nominal, first, last))
    return notes


def measure(notes, crossings, medians, rate):
    """Start, end and length in player ticks of each note. A note ends
    with its last regular half-cycle: the mixed half-cycle after it is the
    next note's first. Its regular half-cycles count at the median
    half-period, so that a dropped sample does not shorten it."""
    tick = rate * PLAYER_TICK_S
    for index, note in enumerate(notes):
        end = crossings[note.last + 1]
        start = crossings[notes[index - 1].last + 1] if index > 0 else crossings[note.first]
        measured_span = end - crossings[note.first]
        steady = (note.last - note.first + 1) * medians[note.nominal]
        note.start, note.end = start, end
        note.ticks = (end - start - measured_span + steady) / tick


def check_ending(notes, ending, problems):
    """The notes that must be whole; problems with how the chime ended."""
    heard = " ".join(str(n.nominal) for n in notes[-4:])
    if ending == "one-note":
        if len(notes) != 1 or notes[0].nominal != 600 or notes[0].ticks > NOTE_TICKS + NOTE_LENGTH_TOLERANCE:
            problems.append(f"a key waiting at the start must give one 600 Hz note, heard "
                            f"{len(notes)} notes: {heard}, the first {notes[0].ticks:.2f} ticks")
        return []
    last = notes[-1]
    if ending == "space" and last.nominal == 500 and last.ticks <= CUT_SHORT_TICKS and len(notes) > 1:
        notes = notes[:-1]
        last = notes[-1]
    if last.nominal != 600 or not NOTE_TICKS - 1 - NOTE_LENGTH_TOLERANCE <= last.ticks \
            <= NOTE_TICKS + NOTE_LENGTH_TOLERANCE:
        allowed = "a 600 Hz note, whole or cut in its last player tick"
        if ending == "space":
            allowed += ", then at most the start of a 500 Hz note"
        problems.append(f"the chime must end with {allowed}; heard {heard}, "
                        f"the last for {last.ticks:.2f} ticks")
    return notes[1:-1]


def check_lengths(whole, measured, problems):
    for n in whole:
        if abs(n.ticks - NOTE_TICKS) > NOTE_LENGTH_TOLERANCE:
            problems.append(f"{n.nominal} Hz note at sample {n.start:.0f} lasts {n.ticks:.2f} "
                            f"player ticks, expected {NOTE_TICKS}")
    for nominal in PASS_NOTES:
        lengths = [n.ticks for n in whole if n.nominal == nominal]
        if not lengths:
            continue
        mean = float(np.mean(lengths))
        measured.append(f"{nominal} Hz notes last {mean:.3f} player ticks on average "
                        f"(min {min(lengths):.2f}, max {max(lengths):.2f}) over {len(lengths)} notes")
        if len(lengths) >= 3 and abs(mean - NOTE_TICKS) > MEAN_LENGTH_TOLERANCE:
            problems.append(f"{nominal} Hz notes last {mean:.3f} player ticks on average, "
                            f"expected {NOTE_TICKS}")


def check_clock_rate(notes, clock_ticks, measured, problems):
    # Counted in player ticks, which no dropped sample shortens; the first
    # note is heard only in part and counts as whole.
    player_ticks = NOTE_TICKS + sum(n.ticks for n in notes[1:])
    chime_s = player_ticks * PLAYER_TICK_S
    if clock_ticks == 0:
        problems.append(f"no clock tick was passed on during {chime_s:.3f} s of chime")
        return
    per_clock_tick = player_ticks / clock_ticks
    measured.append(f"{clock_ticks} clock ticks over {chime_s:.3f} s of chime ({player_ticks:.0f} player "
                    f"ticks): one per {per_clock_tick:.3f} player ticks, the clock at "
                    f"{clock_ticks / chime_s:.3f} Hz (expected {1 / CLOCK_TICK_S:.3f})")
    if abs(per_clock_tick - PLAYER_TICKS_PER_CLOCK_TICK) > CLOCK_RATE_TOLERANCE:
        problems.append(f"the clock got one tick per {per_clock_tick:.3f} player ticks, expected one "
                        f"per {PLAYER_TICKS_PER_CLOCK_TICK}: it runs at {clock_ticks / chime_s:.3f} Hz "
                        f"instead of {1 / CLOCK_TICK_S:.3f}")


def analyse(x, rate, ending, min_notes, clock_ticks=None):
    measured, problems = [], []
    duration = len(x) / rate
    peak = float(np.max(np.abs(x))) if len(x) else 0.0
    crossings = zero_crossings(x, max(HYSTERESIS * peak, SILENT_LEVEL)) if peak >= SILENT_LEVEL else []
    measured.append(f"recording {duration:.3f} s, {len(crossings)} half-cycles")
    if len(crossings) < 3:
        if ending != "silent":
            problems.append("nothing was heard")
        return measured, problems
    if ending == "silent":
        problems.append(f"sound was heard: {len(crossings)} half-cycles from "
                        f"{crossings[0] / rate:.3f} s")
        return measured, problems

    half_periods = np.diff(crossings)
    longest = rate / (2 * PITCH_HZ[500]) * GAP_FACTOR
    for k in np.nonzero(half_periods > longest)[0]:
        problems.append(f"gap of {half_periods[k] / rate * 1e3:.2f} ms at {crossings[k] / rate:.4f} s")
    classes = classify(half_periods, rate, HALF_PERIOD_TOLERANCE)
    notes = find_notes(classes)
    if not notes:
        problems.append("none of the chime's pitches found in the sound")
        return measured, problems
    medians = {}
    for nominal in PASS_NOTES:
        mine = half_periods[classes == nominal]
        if len(mine):
            medians[nominal] = float(np.median(mine))
    measure(notes, crossings, medians, rate)
    measured.append(f"{len(notes)} notes from {notes[0].start / rate:.3f} s to "
                    f"{notes[-1].end / rate:.3f} s: "
                    + " ".join(str(n.nominal) for n in notes[:9]) + (" ..." if len(notes) > 9 else ""))

    if notes[0].nominal != 600:
        problems.append(f"the chime starts with a {notes[0].nominal} Hz note, expected 600 Hz")
    problems.extend(order_problems(notes, lambda note: f"at {note.start / rate:.4f} s"))
    if len(notes) < min_notes:
        problems.append(f"only {len(notes)} notes heard, expected at least {min_notes}")

    for nominal, median in medians.items():
        count = int(np.sum(classes == nominal))
        if count < 20:
            continue
        pitch = rate / (2 * median)
        expected = PITCH_HZ[nominal]
        measured.append(f"{nominal} Hz notes: pitch {pitch:.3f} Hz (expected {expected:.3f}) "
                        f"from the median of {count} half-cycles")
        if abs(pitch / expected - 1) > PITCH_TOLERANCE:
            problems.append(f"the {nominal} Hz notes sound at {pitch:.3f} Hz, expected "
                            f"{expected:.3f} Hz within 0.1 %")

    if ending == "tones":
        return measured, problems
    whole = check_ending(notes, ending, problems)
    if whole:
        check_lengths(whole, measured, problems)
    if clock_ticks is not None:
        check_clock_rate(notes, clock_ticks, measured, problems)
    tail = duration - crossings[-1] / rate
    measured.append(f"silence for {tail:.3f} s after the last note")
    if tail < TAIL_MIN_S:
        problems.append(f"only {tail:.3f} s recorded after the sound, too little to tell "
                        f"that it stopped")
    return measured, problems


def analyse_file(path, rate, ending, min_notes=1, clock_ticks=None):
    """analyse() on the raw recording at path, of rate frames a second;
    raises OSError or ValueError when it cannot be read."""
    return analyse(read_raw(path), rate, ending, min_notes, clock_ticks)
