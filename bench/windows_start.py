#!/usr/bin/env python3
"""Prints how soon plix.exe's box is on a terminal under Wine, beside
Wine's own start.

Usage: windows_start.py PLIX_EXE FIRST_TEXT_EXE [RUNS]

Each run starts the program under `wine` in a terminal of its own (a pty,
where Wine's console draws) and times it until the box's words are on the
terminal, after which a key ends it. FIRST_TEXT_EXE writes those words and
nothing else first (tests/windows/first_text.cpp): its time is Wine's own
start, to a console program's first text. Needs Wine's environment
(tests/lib/wine.sh) and a running wineserver: the figures are of warm
starts.
"""
import os
import pty
import select
import statistics
import sys
import time

WORDS = b"OPERATION COMPLETED"
TIMEOUT_S = 10


def run(exe):
    started = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp("wine", ["wine", exe])
    seen, shown_at = b"", None
    while True:
        ready, _, _ = select.select([fd], [], [], TIMEOUT_S)
        if not ready:
            break
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        seen += data
        if shown_at is None and WORDS in seen:
            shown_at = time.monotonic()
            os.write(fd, b"x")
    os.waitpid(pid, 0)
    os.close(fd)
    return (shown_at or float("nan")) - started


def main():
    plix_exe, first_text_exe = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    wine = sorted(run(first_text_exe) * 1000 for _ in range(runs))
    box = sorted(run(plix_exe) * 1000 for _ in range(runs))
    print(f"{'figure':40} {'median':>8} {'min':>8} {'max':>8}")
    for name, values in (("Wine's own start, to a first text", wine),
                         ("plix.exe: start to the box", box)):
        print(f"{name:40} {statistics.median(values):6.0f}ms {values[0]:6.0f}ms {values[-1]:6.0f}ms")
    difference = statistics.median(box) - statistics.median(wine)
    print(f"{'the box after Wine started':40} {difference:6.0f}ms   target: at most 50 ms")


if __name__ == "__main__":
    sys.exit(main())
