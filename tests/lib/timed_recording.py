#!/usr/bin/python3
"""Runs a recorder that writes raw 16-bit mono sound on its standard output,
writes that sound to a WAV file as it comes, and notes when each block of it
arrived: FILE.arrivals has a line "SAMPLES MICROSECONDS" per block, the
samples received so far and the wall clock's time, in microseconds since
the epoch, when they had.

usage: timed_recording.py RATE FILE RECORDER [ARG...]

A block's arrival shows that its last sample had been heard by then, which
places the recording on the wall clock (tests/lib/analyse_return.py).
SIGINT or SIGTERM is passed on to the recorder, whose sound is then read to
its end; the WAV's sizes are left unset.
"""

import os
import signal
import struct
import subprocess
import sys
import time


def wav_header(rate):
    return (b"RIFF" + struct.pack("<I", 0) + b"WAVE"
            + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, 2 * rate, 2, 16)
            + b"data" + struct.pack("<I", 0))


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    rate, path = int(sys.argv[1]), sys.argv[2]
    recorder = subprocess.Popen(sys.argv[3:], stdout=subprocess.PIPE)
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, lambda sig, _: recorder.send_signal(sig))
    received = 0
    with open(path, "wb", buffering=0) as wav, open(path + ".arrivals", "w") as arrivals:
        wav.write(wav_header(rate))
        while data := os.read(recorder.stdout.fileno(), 65536):
            now_us = time.time_ns() // 1000
            wav.write(data)
            received += len(data)
            arrivals.write(f"{received // 2} {now_us}\n")
    return recorder.wait()


if __name__ == "__main__":
    sys.exit(main())
