#!/usr/bin/python3
"""Synthetic recordings of the chime (chime/synthetic.py).

usage: synthetic_chime.py chime OUT.wav   a right chime of three passes that
                                           ends as after a key, then silence
       synthetic_chime.py silence OUT.wav  100 ms of silence
"""

import sys

import numpy as np

from chime.synthetic import RATE, ended_by_key, render
from chime.wav import write_wav


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("chime", "silence"):
        print(__doc__, file=sys.stderr)
        return 2
    if sys.argv[1] == "chime":
        samples = render(ended_by_key(3))
    else:
        samples = np.zeros(RATE // 10)
    write_wav(sys.argv[2], samples, RATE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
