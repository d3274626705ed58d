#!/usr/bin/python3
"""Checks the bytes plix wrote to its terminal, as tmux's pipe-pane recorded
the pane's output around it.

usage: output_check.py OUTPUT --style colour|plain --glyphs utf8|ascii

plain: no colour sequences at all; ascii: no escape sequences at all.
plix's output is what lies between the wrapper's last "line N" and its
"after". Prints what is wrong; exit status 1 if anything is.
"""

import argparse
import re
import sys


def plix_output(output):
    start = output.rfind(b"line ")
    start = output.index(b"\r", start) if start >= 0 else 0
    start += 2 if output[start:start + 2] == b"\r\n" else 1
    return output[start:output.rfind(b"after")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--style", choices=("colour", "plain"), required=True)
    parser.add_argument("--glyphs", choices=("utf8", "ascii"), required=True)
    args = parser.parse_args()
    with open(args.output, "rb") as f:
        written = plix_output(f.read())
    if args.glyphs == "ascii" and b"\x1b" in written:
        at = written.index(b"\x1b")
        print(f"escape sequence written: {written[at:at + 16]!r}")
        return 1
    if args.style == "plain":
        for params in re.findall(rb"\x1b\[([0-9;]*)m", written):
            codes = [int(c) for c in params.split(b";") if c]
            if any(30 <= c <= 49 or 90 <= c <= 107 for c in codes):
                print(f"colour sequence written: ESC[{params.decode()}m")
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
