"""The analysis of the chime across the loss of the sound server and its
return, from two recordings: one of the chime until just before the server
was killed, and one of the new server from its return until after plix
ended.

The return and the exit are times on the wall clock. Each recording is
placed on the wall clock by when its blocks arrived, in the file of the
same name ending in .arrivals (as tests/lib/timed_recording.py writes it): a block
that arrived at time t with n samples received so far puts the first sample
at t - n / rate or earlier, and the lowest of these bounds is taken over
the blocks that end inside the sound, so that both recordings are placed
while plix plays into the server, whose delay then is the same.

After the return the chime must be heard again within 2 s, with its
pitches in order and no gap, whole notes but the first (cut where the sound
came back) and the last (cut by the ending), and every note that starts
after the first on the cadence of the ticks, within 10 ms or the
tolerance given: a whole number of notes of 33 player ticks after a note
start before the kill, with the pitch the pass puts there. The sound must
not outlast plix.

analyse_files() gives the findings on the two recordings' files.
"""

import numpy as np

from .analysis import LENGTH_TOLERANCE_S, OUTLAST_TOLERANCE_S, listen
from .notes import NOTE_S, PASS_NOTES, PASS_S, PITCH_HZ, PITCH_TOLERANCE, order_problems
from .wav import read_wav

RETURN_MAX_S = 2.0
BEFORE_MIN_NOTES = 6
CADENCE_TOLERANCE_S = 0.010


class Sound:
    """The notes of one recording, placed on the wall clock (seconds)."""

    def __init__(self, x, rate, arrivals):
        heard = listen(x, rate)
        self.at = None
        self.notes = heard.notes
        self.start = self.end = None
        self.gaps = []
        if heard.start is None:
            return
        self.at = placement(arrivals, rate, heard.start, heard.end)
        self.start = self.at + heard.start / rate
        self.end = self.at + heard.end / rate
        self.gaps = [(length / rate, self.at + begin / rate) for begin, length in heard.gaps]

    def wall(self, seconds):
        return self.at + seconds


def arrivals_of(path):
    """(samples received, arrival in seconds) of each block of the recording
    at path."""
    with open(path + ".arrivals") as arrivals:
        return [(int(n), int(us) / 1e6) for n, us in (line.split() for line in arrivals)]


def placement(arrivals, rate, sound_start, sound_end):
    """The wall time of a recording's first sample, by the blocks that end
    inside the sound (samples sound_start to sound_end), or by all if none
    does."""
    inside = [(n, t) for n, t in arrivals if sound_start < n <= sound_end] or arrivals
    return min(t - n / rate for n, t in inside)


def pass_offsets(sound, notes, reference):
    """How far each note's start lies from where the cadence of passes that
    starts at reference puts a note of its pitch, in seconds."""
    offsets = []
    for note in notes:
        pass_start = sound.wall(note.start) - PASS_NOTES.index(note.nominal) * NOTE_S
        offsets.append((pass_start - reference + PASS_S / 2) % PASS_S - PASS_S / 2)
    return np.array(offsets)


def cadence_of(sound):
    """The wall time of one pass start on the cadence of the notes heard,
    fitted to all of them, and how far the farthest lies from it."""
    first = sound.notes[0]
    guess = sound.wall(first.start) - PASS_NOTES.index(first.nominal) * NOTE_S
    offsets = pass_offsets(sound, sound.notes, guess)
    reference = guess + float(np.mean(offsets))
    return reference, float(np.max(np.abs(offsets - np.mean(offsets))))


def check_after(after, reference, returned, exited, tolerance, measured, problems):
    notes = after.notes
    back = after.start - returned
    measured.append(f"second recording: {len(notes)} notes: "
                    + " ".join(str(n.nominal) for n in notes[:12]) + (" ..." if len(notes) > 12 else ""))
    measured.append(f"the chime heard again {back:.3f} s after the new server was up")
    if back > RETURN_MAX_S:
        problems.append(f"the chime came back {back:.3f} s after the server, expected within {RETURN_MAX_S:.0f} s")
    for length, at in after.gaps:
        problems.append(f"gap of {length * 1e3:.2f} ms at {at - returned:.4f} s after the return")
    problems.extend(order_problems(notes, lambda note: f"{after.wall(note.start) - returned:.4f} s after the return"))
    for note in notes:
        if note.pitch is not None and abs(note.pitch / PITCH_HZ[note.nominal] - 1) > PITCH_TOLERANCE:
            problems.append(f"note {after.wall(note.start) - returned:.4f} s after the return is "
                            f"{note.pitch:.3f} Hz, expected {PITCH_HZ[note.nominal]:.3f} Hz")
    for note in notes[1:-1]:
        if abs(note.length - NOTE_S) > LENGTH_TOLERANCE_S:
            problems.append(f"{note.nominal} Hz note {after.wall(note.start) - returned:.4f} s after the "
                            f"return lasts {note.length * 1e3:.3f} ms, expected {NOTE_S * 1e3:.3f} ms")
    if len(notes) >= 2:
        offsets = pass_offsets(after, notes[1:], reference)
        measured.append(f"note starts after the return lie {np.mean(offsets) * 1e3:+.1f} ms "
                        f"(from {np.min(offsets) * 1e3:+.1f} to {np.max(offsets) * 1e3:+.1f}) "
                        f"off the cadence of the first recording")
        if np.max(np.abs(offsets)) > tolerance:
            problems.append(f"the notes after the return are out of step with the ticks: "
                            f"up to {np.max(np.abs(offsets)) * 1e3:.1f} ms off the cadence from before, "
                            f"expected at most {tolerance * 1e3:.0f} ms")
    outlast = after.end - exited
    measured.append(f"sound ended {-outlast * 1e3:.1f} ms before plix did (wall clock)")
    if outlast > OUTLAST_TOLERANCE_S:
        problems.append(f"sound went on {outlast * 1e3:.1f} ms after plix ended")


def analyse(before, after, returned, exited, tolerance=CADENCE_TOLERANCE_S):
    """Returns (measured lines, problems)."""
    measured, problems = [], []
    if len(before.notes) < BEFORE_MIN_NOTES:
        problems.append(f"the first recording holds only {len(before.notes)} notes, "
                        f"expected at least {BEFORE_MIN_NOTES}")
        return measured, problems
    reference, spread = cadence_of(before)
    measured.append(f"first recording: {len(before.notes)} notes, their starts within "
                    f"{spread * 1e3:.2f} ms of one cadence")
    if not after.notes:
        problems.append("the chime was not heard again after the server returned")
        return measured, problems
    check_after(after, reference, returned, exited, tolerance, measured, problems)
    return measured, problems


def analyse_files(before_path, after_path, returned, exited, tolerance=CADENCE_TOLERANCE_S):
    """analyse() on two WAV files, each with its .arrivals beside it;
    raises OSError or ValueError when one cannot be read."""
    before = Sound(*read_wav(before_path), arrivals_of(before_path))
    after = Sound(*read_wav(after_path), arrivals_of(after_path))
    return analyse(before, after, returned, exited, tolerance)
