#!/usr/bin/python3
"""Checks a fatal report PLIX wrote to a redirected standard output.

usage: check_report.py OUT.TXT --message TEXT [--before FILE]
                       [--segment HEX] [--code START END]
                       [--call-of IMAGE TARGET]

OUT.TXT must hold the bytes of FILE (if given), then the report: 0Dh 0Ah,
the message, " in module PLIX     at address ", the location as SSSS:OOOO
in upper-case hexadecimal, 0Dh 0Ah, and nothing after it. The location's
segment must be HEX, the segment PLIX ran in, and its offset must lie in
the notice program's code, START to END (hex offsets), when they are given.
With --call-of, the offset must be the place just after a near call of
TARGET (a hex offset) in IMAGE, the .COM file that ran (loaded at 100h).

Prints "measured:" and "problem:" lines; exit status 0 when the report is
right, 1 when not, 2 when a file cannot be read.
"""

import argparse
import re
import sys

REPORT = re.compile(rb"\r\n(.*) in module PLIX     at address ([0-9A-F]{4}):([0-9A-F]{4})\r\n")


COM_ORIGIN = 0x100


def called_before(image, offset):
    """The target of the near call that ends just before OFFSET in IMAGE, or
    None: E8 with a 16-bit displacement, or with the operand-size prefix 66h
    and a 32-bit one, as 386 code in real mode has it."""
    at = offset - COM_ORIGIN
    if at >= 6 and image[at - 6:at - 4] == b"\x66\xe8":
        return (offset + int.from_bytes(image[at - 4:at], "little")) & 0xFFFFFFFF
    if at >= 3 and image[at - 3] == 0xE8:
        return (offset + int.from_bytes(image[at - 2:at], "little")) & 0xFFFF
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--message", required=True)
    parser.add_argument("--before")
    parser.add_argument("--segment")
    parser.add_argument("--code", nargs=2)
    parser.add_argument("--call-of", nargs=2, metavar=("IMAGE", "TARGET"))
    args = parser.parse_args()
    try:
        with open(args.output, "rb") as f:
            data = f.read()
        before = b""
        if args.before:
            with open(args.before, "rb") as f:
                before = f.read()
        image = None
        if args.call_of:
            with open(args.call_of[0], "rb") as f:
                image = f.read()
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
        if image is not None:
            target = called_before(image, int(offset, 16))
            expected = int(args.call_of[1], 16)
            if target != expected:
                found = "no near call" if target is None else f"a call of {target:04X}"
                problems.append(f"the report names offset {offset.decode()}, which follows "
                                f"{found}, expected the place just after a call of "
                                f"{expected:04X}")
    for line in problems:
        print(f"problem: {line}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
