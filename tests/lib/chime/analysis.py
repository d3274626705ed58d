"""The analysis of a recording of the chime from a sound device: pitches,
note lengths, order, gaps, ending.

A stream dropped at a position of the device's clock is heard up to one
block of the null sink past it, as the sink hands each block to its monitor
when it starts rendering it (with 10 ms blocks, a plain ALSA client was
heard 9.6 to 9.8 ms past): so up to 12 ms of the next note may follow the
last one.

The notes are found from the zero crossings: a run of half-periods of one
pitch is one note. Each crossing is placed by the area of the wave around
it. Within a note the crossings fall on a line (crossing number against
time, half a period apart), fitted by least squares to the crossings of its
interior; the pitch changes without a jump in phase, so the
boundary between two notes is where the lines of the two notes meet. A note
that starts from silence at the beginning of a cycle starts where its line
puts the crossing before its first one. The pitch of a note is the slope of
its line.

analyse() gives the findings on samples, analyse_file() on a WAV file.
"""

import numpy as np

from .crossings import classify, zero_crossings
from .notes import NOTE_S, NOTE_TICKS, PASS_NOTES, PITCH_HZ, PITCH_TOLERANCE, order_problems
from .wav import read_wav

SILENCE_OF_PEAK = 0.05        # below this fraction of the peak a sample is silent
HYSTERESIS_OF_PEAK = 0.2      # a crossing counts once the wave passes this level
GAP_MIN_S = 0.0005            # silence this long inside the chime is a gap
HALF_PERIOD_TOLERANCE = 0.03  # a half-period within 3 % of a note's belongs to it
LENGTH_TOLERANCE_S = 0.001
TAIL_MIN_S = 0.3
OUTLAST_TOLERANCE_S = 0.03
CUT_BEFORE_EXIT_MAX_S = 0.05   # the process ends once its last sound is heard
LAST_TICK_S = NOTE_S * (NOTE_TICKS - 1) / NOTE_TICKS  # a note cut in its last player tick
CUT_EARLY_S = 0.001           # a note cut in its last tick lasts 32 ticks, less this at most
CUT_LATE_S = 0.0005           # and a whole note less this at most
SPACE_CUT_MAX_S = 0.03        # of the 500 Hz note after a space: printing, the cut, a sink block
SPACE_TAIL_MAX_S = 0.004      # of it, too short for its pitch: taken as the 600 Hz note's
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


# Samples on either side of a crossing summed to place it.
EDGE_WINDOW = 8


def place_crossings(x, crossings, level):
    """The crossings placed to a small fraction of a sample by the area of
    the wave around each. The wave crosses zero between samples j and j + 1;
    summed over the 2 * EDGE_WINDOW samples centred between them, a step from
    +level to -level at time e gives level * (2 (e - j) - 1), whatever the
    shape of the step, as long as it is smooth: band-limited, or spread over
    two samples like a polynomially corrected square. Interpolating between
    the two samples alone misses by up to a tenth of a sample, and by the
    same at every crossing of a note whose half-period is close to a whole
    number of samples."""
    if len(crossings) == 0:
        return crossings
    j = np.floor(crossings).astype(int)
    window = np.clip(j[:, None] + np.arange(1 - EDGE_WINDOW, EDGE_WINDOW + 1)[None, :], 0, len(x) - 1)
    area = x[window].sum(axis=1)
    falling = x[np.minimum(j + 1, len(x) - 1)] < 0
    placed = j + 0.5 + np.where(falling, area, -area) / (2 * level)
    # Where the window holds more than one flat level and a step (at the
    # edges of the sound, next to a gap), the area says nothing.
    return np.where(np.abs(placed - crossings) < 1, placed, crossings)


def crossings_of(x, peak, sound_start, sound_end):
    """The placed zero crossings of a recording whose sound spans
    sound_start to sound_end (samples)."""
    level = float(np.median(np.abs(x[sound_start:sound_end])))  # of the flat parts
    return place_crossings(x, zero_crossings(x, HYSTERESIS_OF_PEAK * peak), level)


def silent_runs(quiet):
    """(start, end) sample ranges of the runs of True in a boolean array."""
    edges = np.diff(np.concatenate(([0], quiet.astype(np.int8), [0])))
    return list(zip(np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0]))


# Crossings left out at each end of a run when its line is fitted: a
# half-period that straddles a change of pitch can still be within the
# tolerance of one of the two notes.
EDGE_CROSSINGS = 2
# Below this many crossings a note's slope is taken from its nominal pitch.
SLOPE_MIN_CROSSINGS = 8
# The first note started at the beginning of a cycle if its line puts that
# beginning up to CYCLE_START_BEFORE samples before the first sound (whose
# first sample, at the very beginning, is near zero) or up to
# CYCLE_START_AFTER after it (a resampler rings ahead of a sudden start).
CYCLE_START_BEFORE = 2.0
CYCLE_START_AFTER = 16.0


def pitch_runs(classes):
    """[nominal, first half-period, last half-period] of each run of
    half-periods of one pitch."""
    runs = []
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
    return merged


def crossing_line(crossings, nominal, first, last, rate):
    """(offset, slope, fitted): the time in samples of crossing number k of
    the run of half-periods first..last is offset + slope * k, fitted to the
    run's crossings without those at its edges; with too few of them the
    slope is the nominal pitch's and only the offset is fitted."""
    numbers = np.arange(first, last + 2)
    inner = numbers[EDGE_CROSSINGS:len(numbers) - EDGE_CROSSINGS]
    if len(inner) == 0:
        inner = numbers
    times = crossings[inner]
    if len(inner) >= SLOPE_MIN_CROSSINGS:
        k = inner - inner.mean()
        slope = float(np.dot(k, times - times.mean()) / np.dot(k, k))
        return float(times.mean() - slope * inner.mean()), slope, True
    slope = rate / (2 * PITCH_HZ[nominal])
    return float(np.mean(times - slope * inner)), slope, False


def find_notes(crossings, classes, sound_start, sound_end, rate):
    """Notes from runs of half-periods of one pitch; times in seconds."""
    runs = pitch_runs(classes)
    lines = [crossing_line(crossings, nominal, first, last, rate) for nominal, first, last in runs]
    notes = []
    start = sound_start
    if runs and runs[0][1] == 0:
        # The crossing before the first, number -1, is where the first
        # cycle begins.
        offset, slope, _ = lines[0]
        if -CYCLE_START_BEFORE <= offset - slope - sound_start <= CYCLE_START_AFTER:
            start = offset - slope
    for index, (nominal, first, last) in enumerate(runs):
        offset, slope, fitted = lines[index]
        if index + 1 < len(runs):
            next_offset, next_slope, _ = lines[index + 1]
            next_first = runs[index + 1][1]
            # Where the lines meet, kept between the start of this run's
            # last half-period and the end of the next run's first.
            end = crossings[last]
            if slope != next_slope:
                meet = (next_offset - offset) / (slope - next_slope)
                end = min(max(offset + slope * meet, end), crossings[next_first + 1])
        else:
            end = sound_end
        pitch = rate / (2 * slope) if fitted and last - first >= 20 else None
        notes.append(Note(nominal, start / rate, end / rate, pitch))
        start = end
    return notes


def cut_in_last_tick(note):
    return LAST_TICK_S - CUT_EARLY_S <= note.length <= NOTE_S - CUT_LATE_S


def check_ending(notes, ending, problems):
    """Checks how the chime ended; returns the notes that must be whole."""
    names = " ".join(f"{n.nominal} Hz {n.length * 1e3:.3f} ms" for n in notes[-3:])
    if ending == "one-note":
        if len(notes) != 1 or notes[0].nominal != 600 or not cut_in_last_tick(notes[0]):
            problems.append("a key waiting at the start must give one 600 Hz note cut in its last "
                            f"player tick ({LAST_TICK_S * 1e3:.3f} ms), heard: {names}")
        return []
    if ending == "key":
        if [n.nominal for n in notes[-3:]] != [500, 700, 600] or not cut_in_last_tick(notes[-1]):
            problems.append("a key must end the chime with the pass's 500 and 700 Hz notes and a "
                            f"600 Hz note cut in its last player tick, heard: {names}")
        return notes[:-1]
    if ending == "space":
        last = notes[-1]
        if last.nominal == 500 and last.length <= SPACE_CUT_MAX_S:
            return notes[:-1]
        # A start of the 500 Hz note shorter than its first cycles is
        # heard as the end of the 600 Hz one; a poll that comes early in
        # the 600 Hz note's last tick cuts it there, still in that tick.
        if last.nominal == 600 and LAST_TICK_S - CUT_EARLY_S <= last.length <= NOTE_S + SPACE_TAIL_MAX_S:
            return notes[:-1]
        problems.append("the space bar must end the chime after a 600 Hz note sounded into its last "
                        f"tick, the 500 Hz note after it cut within {SPACE_CUT_MAX_S * 1e3:.0f} ms, "
                        f"heard: {names}")
        return notes[:-1]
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


class Heard:
    """What a recording holds: its peak, where its sound starts and ends and
    the silences inside it (in samples), and the notes found in it."""

    def __init__(self, peak):
        self.peak = peak
        self.start = self.end = None  # None when nothing was heard
        self.gaps = []                # (first sample, length in samples)
        self.crossings = []
        self.notes = []


def listen(x, rate):
    """The sound, its gaps and its notes in samples x at rate Hz."""
    heard = Heard(float(np.max(np.abs(x))) if len(x) else 0.0)
    if heard.peak < SILENT_PEAK:
        return heard
    loud = np.nonzero(np.abs(x) >= SILENCE_OF_PEAK * heard.peak)[0]
    heard.start, heard.end = int(loud[0]), int(loud[-1]) + 1
    quiet = np.abs(x[heard.start:heard.end]) < SILENCE_OF_PEAK * heard.peak
    heard.gaps = [(heard.start + begin, end - begin) for begin, end in silent_runs(quiet)
                  if (end - begin) / rate >= GAP_MIN_S]
    heard.crossings = crossings_of(x, heard.peak, heard.start, heard.end)
    if len(heard.crossings) >= 3:
        classes = classify(np.diff(heard.crossings), rate, HALF_PERIOD_TOLERANCE)
        heard.notes = find_notes(heard.crossings, classes, heard.start, heard.end, rate)
    return heard


def analyse(x, rate, ending, exit_before_end=None, min_notes=1):
    """Returns (measured lines, problems) for the samples x at rate Hz of a
    run that ended as ending says (a key of notes.ENDINGS); exit_before_end is how
    long before the end of the recording the process ended, if known."""
    measured, problems = [], []
    duration = len(x) / rate
    heard = listen(x, rate)
    peak = heard.peak
    measured.append(f"recording {duration:.3f} s, peak {peak:.3f} of full scale")

    if heard.start is None:
        if ending != "silent":
            problems.append("nothing was heard")
        return measured, problems
    if ending == "silent":
        problems.append(f"sound was heard (peak {peak:.3f} of full scale)")
        return measured, problems

    sound_start, sound_end = heard.start, heard.end
    measured.append(f"sound from {sound_start / rate:.4f} s to {sound_end / rate:.4f} s")
    for begin, length in heard.gaps:
        problems.append(f"gap of {length / rate * 1e3:.2f} ms at {begin / rate:.4f} s")
    if len(heard.crossings) < 3:
        problems.append(f"{(sound_end - sound_start) / rate * 1e3:.2f} ms of sound, too little for a note")
        return measured, problems
    notes = heard.notes
    if not notes:
        problems.append("none of the chime's pitches found in the sound")
        return measured, problems
    measured.append(f"{len(notes)} notes: " + " ".join(str(n.nominal) for n in notes[:12])
                    + (" ..." if len(notes) > 12 else ""))

    if notes[0].nominal != 600:
        problems.append(f"the chime starts with a {notes[0].nominal} Hz note, expected 600 Hz")
    problems.extend(order_problems(notes, lambda note: f"at {note.start:.4f} s"))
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
        if ending in ("pass", "key", "space") and -outlast > CUT_BEFORE_EXIT_MAX_S:
            problems.append(f"sound stopped {-outlast * 1e3:.1f} ms before the process ended, "
                            f"expected the process to end once it is heard")
    return measured, problems


def analyse_file(path, ending, exit_before_end=None, min_notes=1):
    """analyse() on the WAV file at path; raises OSError or ValueError when
    it cannot be read."""
    x, rate = read_wav(path)
    return analyse(x, rate, ending, exit_before_end, min_notes)
