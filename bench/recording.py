"""Recording the null sink's monitor, and the figures read from a recording.

The notes are found by the tests' analysis of a recording (tests/lib/chime,
on PYTHONPATH); here they are turned into numbers rather than verdicts.
"""

import os
import signal
import subprocess
import time

import numpy as np

from chime.analysis import listen
from chime.notes import NOTE_S, PASS_NOTES, PITCH_HZ, next_note
from chime.wav import read_wav


class Recorder:
    """parec on the monitor, started the way the end-to-end tests start it:
    the monitor hands over nothing until a stream has played after the
    recording began, so a short silence is played first."""

    def __init__(self, path, work):
        self.path = path
        self.work = work
        self.process = None
        self.stopped_at = None

    def start(self):
        with open(os.path.join(self.work, "parec.log"), "ab") as log:
            self.process = subprocess.Popen(
                ["parec", "--latency-msec=10", "-d", "capture.monitor", "--rate=48000",
                 "--channels=1", "--file-format=wav", self.path], stderr=log)
            subprocess.run(["aplay", "-q", "-D", "default", os.path.join(self.work, "silence.wav")],
                           stderr=log, timeout=5, check=False)
        deadline = time.monotonic() + 3
        size = self._size()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            if self._size() > size:
                return
            size = self._size()
        raise RuntimeError("the monitor of the null sink delivers nothing")

    def stop(self):
        self.stopped_at = time.monotonic()
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=5)

    def read(self):
        """The samples, the rate, and the monotonic time of the first sample,
        placed by the stop: the file ends where the recording was stopped."""
        x, rate = read_wav(self.path)
        return x, rate, self.stopped_at - len(x) / rate

    def _size(self):
        try:
            return os.path.getsize(self.path)
        except OSError:
            return 0


def sound_span(x, rate):
    """Seconds from the start of the recording to the first and past the last
    sample of the chime, or None when nothing was heard."""
    heard = listen(x, rate)
    if heard.start is None:
        return None
    return heard.start / rate, heard.end / rate


class ChimeFigures:
    def __init__(self):
        self.notes = 0
        self.mean_length_s = None
        self.worst_length_error_s = None
        # How far the length of a note is from a whole number of samples, at
        # worst, in samples: notes rendered on the ticks of the sample clock
        # last whole numbers of samples, so in a recording of them this is
        # the analysis's own error.
        self.worst_off_whole_samples = None
        self.worst_pitch_error = None
        self.gaps = []          # lengths in seconds
        self.order_faults = 0


def chime_figures(x, rate):
    """Note lengths, pitches and gaps of a recording of many passes; the
    last note, cut by the end, is left out of the lengths."""
    figures = ChimeFigures()
    heard = listen(x, rate)
    figures.gaps = [length / rate for _, length in heard.gaps]
    notes = heard.notes
    if not notes:
        return figures
    figures.notes = len(notes)
    figures.order_faults = sum(1 for a, b in zip(notes, notes[1:]) if b.nominal != next_note(a.nominal))
    whole = notes[:-1]
    if whole:
        lengths = np.array([n.length for n in whole])
        figures.mean_length_s = float(lengths.mean())
        figures.worst_length_error_s = float(np.max(np.abs(lengths - NOTE_S)))
        in_samples = lengths * rate
        figures.worst_off_whole_samples = float(np.max(np.abs(in_samples - np.round(in_samples))))
    errors = [abs(n.pitch / PITCH_HZ[n.nominal] - 1) for n in notes
              if n.pitch is not None and n.nominal in PASS_NOTES]
    if errors:
        figures.worst_pitch_error = max(errors)
    return figures
