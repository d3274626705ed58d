#!/usr/bin/python3
"""Runs one of the chime analysis's self-checks on known chimes, right and
faulty. Prints one line per chime judged wrongly; exit status 1 if there is
any.

usage: check_chime_analysis.py {recordings,boundaries,return,dosbox}
  recordings  analyse_chime.py's findings on synthetic recordings
  boundaries  note boundaries placed within half a sample
  return      a chime back in step after a server's return told from one
              out of step
  dosbox      analyse_chime.py --dosbox on synthetic DOSBox recordings
"""

import sys

from chime import check_analysis, check_boundaries, check_dosbox_analysis, check_return_analysis

CHECKS = {
    "recordings": check_analysis,
    "boundaries": check_boundaries,
    "return": check_return_analysis,
    "dosbox": check_dosbox_analysis,
}


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CHECKS:
        print(__doc__, file=sys.stderr)
        return 2
    return CHECKS[sys.argv[1]].main()


if __name__ == "__main__":
    sys.exit(main())
