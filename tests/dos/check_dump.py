#!/usr/bin/python3
"""Checks the screen and the machine after PLIX, from DUMP.COM's dumps
taken just before it started and just after it ended.

usage: check_dump.py BEFORE.DMP AFTER.DMP [--lines FILE] [--output-redirected]
                     [--line-breaks-after N] [--closing-prompt MESSAGE]
                     [--vectors BEFORE AFTER] [--keys-waiting ENTRY...]

--lines is a file of the lines PLIX printed, each ending in 0Dh 0Ah, as it
writes them to a redirected output; the screen must show them at the
cursor PLIX started from, in attribute 0Fh, by the rules of its text
window, and nothing else may have changed. With --output-redirected the
lines went to a file: the screen only gets the preparation (a start on the
last row scrolls the window once). --line-breaks-after counts the line
breaks of a fatal report written through DOS after the lines: the screen's
cursor follows each, within the window, without anything written or
scrolled, and is placed there at the end. --closing-prompt is for a fatal
report written through DOS to the screen: a row holding MESSAGE and its
location, one blank row, then "Hit any key to return to system", and the
cursor at the start of the row below it. --vectors names vector tables saved
around PLIX's own run (by LAUNCH /V); otherwise the dumps' tables are
compared. --keys-waiting lists the key entries (hex) that must still be in
the BIOS keyboard buffer.

Every check applies to every ending: the cursor visible again in its
start-up shape, the speaker off, the timer at its normal rate, the
interrupt mask and DOS break checking as before, and every vector as before
(but INT 22h, which DOS sets to the parent's return address).

Prints "measured:" and "problem:" lines; exit status 0 when all is right,
1 when not, 2 when a file cannot be read.
"""

import argparse
import re
import sys

from dump_file import Dump, read_vectors
from screen_model import expected_screen

DOS_MANAGED_VECTORS = {0x22}
NORMAL_RATE_LEAST_COUNT = 0xF000  # a reload of 65536 counts up from near here
SPEAKER_BITS = 0x03


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def show(cells):
    text = "".join(chr(c) if 0x20 <= c < 0x7F else "." for c, _ in cells).rstrip()
    attributes = sorted({a for _, a in cells})
    return f"'{text}' in {' '.join(f'{a:02X}h' for a in attributes)}"


def check_screen(before, after, lines, redirected, line_breaks, problems, measured):
    if (after.mode, after.columns, after.rows) != (before.mode, before.columns, before.rows):
        problems.append(f"the video mode changed: mode {before.mode} {before.columns}x{before.rows} "
                        f"before, mode {after.mode} {after.columns}x{after.rows} after")
        return
    cells, cursor = expected_screen(before, lines, redirected, line_breaks)
    wrong = [r for r in range(after.rows) if after.cells[r] != cells[r]]
    for r in wrong[:4]:
        problems.append(f"row {r + 1}: expected {show(cells[r])}")
        problems.append(f"row {r + 1}:      got {show(after.cells[r])}")
    if len(wrong) > 4:
        problems.append(f"{len(wrong) - 4} more rows differ: {[r + 1 for r in wrong[4:]]}")
    written = [r + 1 for r in range(after.rows) if after.cells[r] != before.cells[r]]
    measured.append(f"rows changed: {written[0]}-{written[-1]}" if written else "no row changed")
    if (after.cursor_row, after.cursor_column) != cursor:
        problems.append(f"cursor at ({after.cursor_row}, {after.cursor_column}) after the end, "
                        f"expected ({cursor[0]}, {cursor[1]})")
    if (after.cursor_start, after.cursor_end) != (before.cursor_start, before.cursor_end):
        problems.append(f"cursor shape {after.cursor_start:02X}h-{after.cursor_end:02X}h after "
                        f"the end, expected the start-up shape "
                        f"{before.cursor_start:02X}h-{before.cursor_end:02X}h")


def check_closing_prompt(after, message, problems, measured):
    report = re.compile(re.escape(message.encode())
                        + rb" in module PLIX     at address [0-9A-F]{4}:[0-9A-F]{4} *")
    rows = [after.row_text(r).rstrip() for r in range(1, after.rows + 1)]
    found = [r for r, text in enumerate(rows, 1) if report.fullmatch(text)]
    if not found:
        problems.append(f"no row shows the report \"{message} in module PLIX     at address "
                        f"SSSS:OOOO\": {[text.decode('latin-1') for text in rows if text]}")
        return
    row = found[0]
    measured.append(f"report on row {row}: {rows[row - 1].decode('latin-1')}")
    if row + 2 > after.rows or rows[row] != b"" or rows[row + 1] != b"Hit any key to return to system":
        following = [text.decode("latin-1") for text in rows[row:row + 2]]
        problems.append(f"the report must be followed by a blank row and \"Hit any key to return "
                        f"to system\", got {following}")
    elif (after.cursor_row, after.cursor_column) != (row + 3, 1):
        problems.append(f"cursor at ({after.cursor_row}, {after.cursor_column}) after the end, "
                        f"expected ({row + 3}, 1), below the prompt")


def check_machine(before, after, problems, measured):
    measured.append(f"timer channel 0 counted down from {after.timer_highest_count:04X}h at most "
                    f"over {after.clock_ticks_seen} clock ticks")
    if after.clock_ticks_seen < 2:
        problems.append("the clock did not tick after the end (IRQ 0 dead or masked)")
    if after.timer_highest_count < NORMAL_RATE_LEAST_COUNT:
        problems.append(f"timer channel 0 counts from {after.timer_highest_count:04X}h at most: "
                        f"it is not back at the normal rate (reload 65536)")
    if after.speaker_port & SPEAKER_BITS:
        problems.append(f"speaker left on: port 61h reads {after.speaker_port:02X}h")
    if after.interrupt_mask != before.interrupt_mask:
        problems.append(f"interrupt mask (port 21h) {after.interrupt_mask:02X}h after, "
                        f"{before.interrupt_mask:02X}h before")
    if after.break_checking != before.break_checking:
        problems.append(f"DOS break checking {after.break_checking} after, "
                        f"{before.break_checking} before")


def check_vectors(before, after, problems):
    changed = [n for n in range(256) if before[n] != after[n] and n not in DOS_MANAGED_VECTORS]
    for n in changed:
        (o1, s1), (o2, s2) = before[n], after[n]
        problems.append(f"INT {n:02X}h is {s2:04X}:{o2:04X} after, {s1:04X}:{o1:04X} before")


def check_keys(after, expected, problems):
    waiting = [f"{k:04X}" for k in after.keys]
    if after.keys_waiting != len(expected) or waiting != [e.upper() for e in expected][:8]:
        problems.append(f"keys left in the BIOS keyboard buffer: {waiting or 'none'}, "
                        f"expected {expected or 'none'}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--lines")
    parser.add_argument("--output-redirected", action="store_true")
    parser.add_argument("--line-breaks-after", type=int, default=0)
    parser.add_argument("--closing-prompt")
    parser.add_argument("--vectors", nargs=2)
    parser.add_argument("--keys-waiting", nargs="*", default=[])
    args = parser.parse_args()
    try:
        before, after = Dump(args.before), Dump(args.after)
        lines = read_lines(args.lines) if args.lines else []
        if args.vectors:
            vectors = [read_vectors(path) for path in args.vectors]
        else:
            vectors = [before.vectors, after.vectors]
    except (OSError, ValueError) as error:
        print(f"problem: {error}")
        return 2
    problems, measured = [], []
    if args.closing_prompt:
        check_closing_prompt(after, args.closing_prompt, problems, measured)
    else:
        check_screen(before, after, lines, args.output_redirected, args.line_breaks_after,
                     problems, measured)
    check_machine(before, after, problems, measured)
    check_vectors(*vectors, problems)
    check_keys(after, args.keys_waiting, problems)
    for line in measured:
        print(f"measured: {line}")
    for line in problems:
        print(f"problem: {line}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
