#!/usr/bin/python3
"""Checks a recording of the chime: pitches, note lengths, order, gaps, ending.

usage: analyse_chime.py WAV --ending {pass,key,space,one-note,silent}
                        [--exit-before-end SECONDS] [--min-notes N]
       analyse_chime.py RAW --dosbox [--rate HZ] --ending {key,space,one-note,silent,tones}
                        [--min-notes N] [--clock-ticks N]

WAV is a recording of a sound device (a sound server's null sink, or what
a host rendered); RAW, with --dosbox, what DOSBox's speaker sounded, as
SDL's disk driver wrote it (chime/dosbox_analysis.py). --ending says how
the run ended:
  pass      a chime that stops at the end of a pass, whatever its last note
            (a recorded file played to its end)
  key       a key other than space while chiming: the pass's 500 and 700 Hz
            notes whole, then a 600 Hz note cut in its last player tick
  space     the space bar while chiming: a 600 Hz note to its last tick,
            then at most the start of the 500 Hz note that follows
  one-note  a key other than space waiting at the start, or redirected
            input: one 600 Hz note, cut in its last player tick
  silent    nothing at all may be heard
  tones     (--dosbox) steady tones of the chime's pitches, not PLIX: only
            their pitches, order and gaps are checked
--exit-before-end is how long before the end of the recording the process
ended, measured by the wall clock; the sound must not outlast the process.
--clock-ticks is how many clock ticks DOS's clock counted while PLIX ran;
it must have kept its rate.

Prints what it measured, then one "problem:" line per fault found. Exit
status 0 when the recording is right, 1 when not, 2 when it cannot be read.
"""

import argparse
import sys

from chime import analysis, dosbox_analysis
from chime.findings import print_findings
from chime.notes import ENDINGS


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("recording")
    parser.add_argument("--ending", required=True, choices=tuple(ENDINGS) + ("tones",))
    parser.add_argument("--min-notes", type=int, default=1)
    parser.add_argument("--exit-before-end", type=float)
    parser.add_argument("--dosbox", action="store_true")
    parser.add_argument("--rate", type=int, default=32000)
    parser.add_argument("--clock-ticks", type=int)
    args = parser.parse_args()
    if args.dosbox and args.ending not in dosbox_analysis.ENDINGS:
        parser.error(f"--dosbox takes --ending {', '.join(dosbox_analysis.ENDINGS)}")
    if not args.dosbox and args.ending not in ENDINGS:
        parser.error("--ending tones goes with --dosbox")
    try:
        if args.dosbox:
            findings = dosbox_analysis.analyse_file(args.recording, args.rate, args.ending,
                                                    args.min_notes, args.clock_ticks)
        else:
            findings = analysis.analyse_file(args.recording, args.ending, args.exit_before_end,
                                             args.min_notes)
    except (OSError, ValueError) as error:
        print(f"problem: {error}")
        return 2
    return print_findings(*findings)


if __name__ == "__main__":
    sys.exit(main())
