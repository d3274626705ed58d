#!/usr/bin/python3
"""Checks a tmux pane, as captured with `capture-pane -p -e`, against the
screen expected after plix has run.

usage: screen_check.py CAPTURE [--box-row N] [--copyright]
                       [--style colour|plain] [--glyphs utf8|ascii]
                       [--line ROW=TEXT]... [--cursor STATE --cursor-at ROW,COL]

--box-row    the row of the box's first line (rows counted from 1)
--copyright  the copyright line stands on the row below the box
--style      colour: the box and the copyright line are bright white on
             black; bright: bright white on the terminal's own background,
             as a console that writes its black as the terminal's default
             background draws them; plain: they have the terminal's default
             colours
--glyphs     utf8: the box drawing characters; ascii: plain ASCII stand-ins
--line       a row that holds TEXT written by the test, in default colours
--cursor     the pane's state as pane.sh's pane_cursor_state gives it, with
--cursor-at  the row and column the cursor must be at
Every other row must be blank. Only the box's and the copyright line's cells
may have colours: every other cell, blank or not, has the terminal's default
colours. Prints the differences found; exit status 1 if there are any.
"""

import argparse
import re
import sys

BOX_UTF8 = [
    "  ┌" + "─" * 28 + "┐",
    "  │  ► OPERATION COMPLETED ◄   │",
    "  │ Press any key to continue  │",
    "  └" + "─" * 28 + "┘",
]
# Where the words stand in lines 2 and 3, whatever the box is drawn with.
BOX_WORDS = {1: (7, "OPERATION COMPLETED"), 2: (4, "Press any key to continue")}
COPYRIGHT = " Copyright (C) 2026 PLIX project."

BRIGHT_WHITE = {"97", "38;5;15", "38;2;255;255;255"}
BLACK = {"40", "48;5;0", "48;2;0;0;0"}

FOREGROUNDS = {str(n) for n in (*range(30, 38), *range(90, 98))}
BACKGROUNDS = {str(n) for n in (*range(40, 48), *range(100, 108))}
FLAG_RESETS = {"22": {"1", "2"}, "23": {"3"}, "24": {"4"}, "25": {"5", "6"},
               "27": {"7"}, "28": {"8"}, "29": {"9"}}

MAX_PROBLEMS_SHOWN = 12

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


class Cell:
    def __init__(self, char, fg, bg, flags):
        self.char, self.fg, self.bg, self.flags = char, fg, bg, flags


def apply_sgr(params, state):
    codes = params.split(";") if params else ["0"]
    i = 0
    while i < len(codes):
        code = codes[i] or "0"
        if code == "0":
            state.update(fg=None, bg=None, flags=frozenset())
        elif code in ("38", "48"):
            length = 3 if codes[i + 1] == "5" else 5
            state["fg" if code == "38" else "bg"] = ";".join(codes[i:i + length])
            i += length - 1
        elif code == "39":
            state["fg"] = None
        elif code == "49":
            state["bg"] = None
        elif code in FOREGROUNDS:
            state["fg"] = code
        elif code in BACKGROUNDS:
            state["bg"] = code
        elif code in FLAG_RESETS:
            state["flags"] = state["flags"] - FLAG_RESETS[code]
        else:
            state["flags"] = state["flags"] | {code}
        i += 1


def parse(capture):
    """The rows of cells; the rendition carries over from row to row, as
    tmux writes it."""
    state = {"fg": None, "bg": None, "flags": frozenset()}
    rows = []
    for line in capture.split("\n"):
        cells = []
        position = 0
        for match in SGR.finditer(line):
            cells += [Cell(c, state["fg"], state["bg"], state["flags"])
                      for c in line[position:match.start()]]
            apply_sgr(match.group(1), state)
            position = match.end()
        cells += [Cell(c, state["fg"], state["bg"], state["flags"]) for c in line[position:]]
        rows.append(cells)
    return rows


def text_of(cells):
    return "".join(c.char for c in cells).rstrip(" ")


def check_rendition(row_number, cells, style, problems, first_column=1):
    for column, cell in enumerate(cells, first_column):
        if style == "colour":
            right = cell.fg in BRIGHT_WHITE and cell.bg in BLACK and "5" not in cell.flags
            wanted = "bright white on black"
        elif style == "bright":
            right = cell.fg in BRIGHT_WHITE and cell.bg is None and "5" not in cell.flags
            wanted = "bright white on the default background"
        else:
            right = cell.fg is None and cell.bg is None and not cell.flags
            wanted = "default colours"
        if not right:
            problems.append(f"row {row_number} column {column}: {cell.char!r} has fg={cell.fg} "
                            f"bg={cell.bg} {sorted(cell.flags)}, expected {wanted}")
            return


def check_box_row(row_number, index, cells, glyphs, problems):
    text = text_of(cells)
    if glyphs == "utf8":
        if text != BOX_UTF8[index]:
            problems.append(f"row {row_number}: expected {BOX_UTF8[index]!r}, got {text!r}")
        return
    column, words = BOX_WORDS.get(index, (None, None))
    if (len(text) != 32 or not text.startswith("  ")
            or not all(" " <= c <= "~" for c in text)
            or (words and text[column:column + len(words)] != words)):
        problems.append(f"row {row_number}: expected line {index + 1} of the box in 32 ASCII "
                        f"characters, got {text!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("--box-row", type=int)
    parser.add_argument("--copyright", action="store_true")
    parser.add_argument("--style", choices=("colour", "bright", "plain"), default="colour")
    parser.add_argument("--glyphs", choices=("utf8", "ascii"), default="utf8")
    parser.add_argument("--line", action="append", default=[])
    parser.add_argument("--cursor")
    parser.add_argument("--cursor-at")
    args = parser.parse_args()

    with open(args.capture, encoding="utf-8", errors="replace") as f:
        rows = parse(f.read())
    problems = []
    checked = set()
    # Per row, how many cells from column 1 are the notice's.
    notice_cells = {}

    if args.box_row:
        for index in range(4):
            number = args.box_row + index
            cells = rows[number - 1] if number <= len(rows) else []
            check_box_row(number, index, cells, args.glyphs, problems)
            check_rendition(number, cells[:32], args.style, problems)
            checked.add(number)
            notice_cells[number] = 32
    if args.copyright:
        number = args.box_row + 4
        cells = rows[number - 1] if number <= len(rows) else []
        if text_of(cells) != COPYRIGHT:
            problems.append(f"row {number}: expected {COPYRIGHT!r}, got {text_of(cells)!r}")
        check_rendition(number, cells[:len(COPYRIGHT)], args.style, problems)
        checked.add(number)
        notice_cells[number] = len(COPYRIGHT)
    for entry in args.line:
        number, text = entry.split("=", 1)
        number = int(number)
        cells = rows[number - 1] if number <= len(rows) else []
        if text_of(cells) != text:
            problems.append(f"row {number}: expected {text!r}, got {text_of(cells)!r}")
        check_rendition(number, cells[:len(text)], "plain", problems)
        checked.add(number)
    for number, cells in enumerate(rows, 1):
        if number not in checked and text_of(cells):
            problems.append(f"row {number}: expected blank, got {text_of(cells)!r}")
        rest = notice_cells.get(number, 0)
        check_rendition(number, cells[rest:], "plain", problems, first_column=rest + 1)

    if args.cursor_at:
        row, column = args.cursor_at.split(",")
        if f" row:{row} column:{column} " not in f" {args.cursor} ":
            problems.append(f"cursor: expected row {row} column {column}, got {args.cursor}")

    shown = problems[:MAX_PROBLEMS_SHOWN]
    if len(problems) > MAX_PROBLEMS_SHOWN:
        shown.append(f"... and {len(problems) - MAX_PROBLEMS_SHOWN} more differences")
    print("\n    ".join(shown))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
