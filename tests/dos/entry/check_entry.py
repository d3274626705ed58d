#!/usr/bin/env python3
"""PLIX.COM's first instructions, from its entry to the processor check's
way on to the 386 code (__start_up_on_386), decoded as 8086 code: every one
must be an instruction an 8086 or 8088 runs, since on those processors, and
on a 286, this code is what says the program cannot run there.

usage: check_entry.py PROGRAM.elf
       check_entry.py --self-test    the test itself, on a table of cases
"""

import os
import subprocess
import sys
import tempfile

import i8086

ENTRY, ON_386 = "_start", "__start_up_on_386"

# Bytes of one instruction, and whether an 8086 runs it.
CASES = [
    ("fc", True), ("b4 30", True), ("cd 21", True), ("cd 20", True),
    ("9c", True), ("9d", True), ("25 ff 0f", True), ("a9 00 70", True),
    ("74 10", True), ("e9 00 01", True), ("eb fe", True), ("e8 00 00", True),
    ("9a 00 00 00 10", True), ("d1 e3", True), ("d3 e3", True),
    ("f3 aa", True), ("26 8b 07", True), ("2e ff 2e 00 01", True),
    ("0f 84 86 00", False),      # a jump too far for the 8086's short form
    ("66 31 ed", False), ("67 8b 07", False), ("66 0f b7 e0", False),
    ("64 8b 07", False), ("65 8b 07", False), ("0f a0", False),
    ("c1 e3 04", False), ("6a 01", False), ("68 00 01", False), ("60", False),
    ("c9", False), ("c8 04 00 00", False), ("6b c0 03", False),
    ("f3 6c", False), ("26 66 8b 07", False),
]


def symbol_addresses(elf):
    listing = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    return {fields[2]: int(fields[0], 16)
            for fields in (line.split() for line in listing.splitlines()) if len(fields) == 3}


def check_program(elf):
    symbols = symbol_addresses(elf)
    missing = [name for name in (ENTRY, ON_386) if name not in symbols]
    if missing:
        print(f"{elf} has no symbol {', '.join(missing)}")
        return 1
    start, stop = symbols[ENTRY], symbols[ON_386]
    found = i8086.instructions([f"--start-address={start:#x}", f"--stop-address={stop:#x}", elf])
    if not found:
        print(f"no instructions between {ENTRY} and {ON_386}")
        return 1
    problems = i8086.problems(found)
    for line in problems:
        print(line)
    if problems:
        print(f"{len(problems)} instructions before {ON_386} that an 8086 cannot run")
        return 1
    print(f"{len(found)} instructions from {start:04X}h to {stop:04X}h, all 8086 code")
    return 0


def self_test():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "code.bin")
        for hex_bytes, runs_on_8086 in CASES:
            with open(path, "wb") as code:
                code.write(bytes.fromhex(hex_bytes))
            found = i8086.instructions(["-D", "-b", "binary", path])
            flagged = bool(i8086.problems(found))
            if flagged == runs_on_8086:
                failures += 1
                verdict = "flagged" if flagged else "passed"
                print(f"{hex_bytes}: {verdict}, but an 8086 {'runs' if runs_on_8086 else 'cannot run'} it")
    print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(check_program(sys.argv[1]))
