#!/usr/bin/python3
"""Runs one of the chime oracle's self-checks. Prints one line per figure
or known chime judged wrongly; exit status 1 if there is any.

usage: check_chime_analysis.py {notes,recordings,boundaries,return,dosbox}
  notes       the note table against the timer's figures worked out by hand
  recordings  analyse_chime.py's findings on synthetic recordings, right
              and faulty
  boundaries  note boundaries placed within half a sample
  return      a chime back in step after a server's return told from one
              out of step
  dosbox      analyse_chime.py --dosbox on synthetic DOSBox recordings
"""

import importlib
import sys

CHECKS = {
    "notes": "chime.check_notes",
    "recordings": "chime.check_analysis",
    "boundaries": "chime.check_boundaries",
    "return": "chime.check_return_analysis",
    "dosbox": "chime.check_dosbox_analysis",
}


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CHECKS:
        print(__doc__, file=sys.stderr)
        return 2
    return importlib.import_module(CHECKS[sys.argv[1]]).main()


if __name__ == "__main__":
    sys.exit(main())
