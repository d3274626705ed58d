#!/usr/bin/python3
"""Checks the chime across the loss of the sound server and its return, from
two recordings: BEFORE, of the chime until just before the server was
killed, and AFTER, of the new server from its return until after plix ended
(chime/return_analysis.py).

usage: analyse_return.py BEFORE AFTER RETURN EXIT [CADENCE_MS]

RETURN is when the new server was up, EXIT when plix ended, in
microseconds since the epoch by the wall clock; CADENCE_MS how far a note
after the return may lie off the cadence from before (10 ms unless given).

Prints what it measured, then one "problem:" line per fault found. Exit
status 0 when the recordings are right, 1 when not, 2 when one cannot be
read.
"""

import sys

from chime.findings import print_findings
from chime.return_analysis import CADENCE_TOLERANCE_S, analyse_files


def main():
    if len(sys.argv) not in (5, 6):
        print(__doc__, file=sys.stderr)
        return 2
    before_path, after_path, returned, exited = sys.argv[1:5]
    tolerance = float(sys.argv[5]) / 1e3 if len(sys.argv) == 6 else CADENCE_TOLERANCE_S
    try:
        findings = analyse_files(before_path, after_path, int(returned) / 1e6, int(exited) / 1e6,
                                 tolerance)
    except (OSError, ValueError) as error:
        print(f"problem: {error}")
        return 2
    return print_findings(*findings)


if __name__ == "__main__":
    sys.exit(main())
