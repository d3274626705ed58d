#!/usr/bin/python3
"""Prints, one line each, the time at which each terminal bell is appended
to FILE during the next SECONDS, in microseconds since the epoch by the wall
clock; FILE is watched every millisecond.

usage: bell_times.py FILE SECONDS
"""

import sys
import time


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    path, seconds = sys.argv[1], float(sys.argv[2])
    deadline = time.monotonic() + seconds
    with open(path, "rb") as output:
        output.seek(0, 2)
        while time.monotonic() < deadline:
            data = output.read()
            now = time.time_ns() // 1000
            for _ in range(data.count(b"\a")):
                print(now, flush=True)
            time.sleep(0.001)
    return 0


if __name__ == "__main__":
    sys.exit(main())
