#!/usr/bin/python3
"""Checks a fatal report PLIX wrote to a redirected standard output.

usage: check_report.py OUT.TXT --message TEXT [--before FILE]
                       [--segment HEX] [--code START END]

OUT.TXT must hold the bytes of FILE (if given), then the report: 0Dh 0Ah,
the message, " in module PLIX     at address ", the location as SSSS:OOOO
in upper-case hexadecimal, 0Dh 0Ah, and nothing after it. The location's
segment must be HEX, the segment PLIX ran in, and its offset must lie in
the notice program's code, START to END (hex offsets), when they are given.

Prints "measured:" and "problem:" lines; exit status 0 when the report is
right, 1 when not, 2 when a file cannot be read.
"""

import argparse
import re
import sys

REPORT = re.compile(rb"\r\n(.*) in module PLIX     at address ([0-9A-F]{4}):([0-9A-F]{4})\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--message", required=True)
    parser.add_argument("--before")
    parser.add_argument("--segment")
    parser.add_argument("--code", nargs=2)
    args = parser.parse_args()
    try:
        with open(args.output, "rb") as f:
            data = f.read()
        before = b""
        if args.before:
            with open(args.before, "rb") as f:
                before = f.read()
    except OSError as error:
        print(f"problem: {error}")
        return 2
    problems = []
    report = REPORT.fullmatch(data[len(before):]) if data.startswith(before) else None
    if report is None:
        expected = (before + b"\r\n" + args.message.encode() + b" in module PLIX     at address "
                    + b"SSSS:OOOO\r\n")
        problems.append(f"standard output is {data!r}, expected {expected!r}")
    else:
        message, segment, offset = report.group(1).decode("latin-1"), report.group(2), report.group(3)
        print(f"measured: report \"{message}\" at {segment.decode()}:{offset.decode()}")
        if message != args.message:
            problems.append(f"the report says \"{message}\", expected \"{args.message}\"")
        if args.segment and int(segment, 16) != int(args.segment, 16):
            problems.append(f"the report names segment {segment.decode()}, "
                            f"PLIX ran in {args.segment.upper()}")
        if args.code and not int(args.code[0], 16) <= int(offset, 16) <= int(args.code[1], 16):
            problems.append(f"the report names offset {offset.decode()}, outside the notice "
                            f"program's code ({args.code[0]} to {args.code[1]})")
    for line in problems:
        print(f"problem: {line}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
