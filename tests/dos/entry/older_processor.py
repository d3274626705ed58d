#!/usr/bin/env python3
"""PLIX.COM's start on an older processor, emulated: the image is loaded
as DOS loads a .COM program and run from its entry on an x86 emulator in
real mode, with INT 20h and the INT 21h functions that start-up uses until
the processor check answered by a small DOS of this script's own. The
emulator's flags are made an 8086's (bits 12 to 15 always set) or a 286's
(bits 12 to 15 always clear in real mode) wherever the program reads them,
which is all the check looks at. Every instruction run is checked to be
8086 code. On an 8086 or a 286 the program must write its message and end
with exit code 1, under DOS 1 end through INT 20h writing nothing, and on a
386 reach its 386 code without writing anything.

usage: older_processor.py PROGRAM.COM PROGRAM.elf
"""

import subprocess
import sys

try:
    from unicorn import Uc, UcError, UC_ARCH_X86, UC_MODE_16, UC_HOOK_CODE, UC_HOOK_INTR
    from unicorn.x86_const import (UC_X86_REG_AX, UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_DX,
                                   UC_X86_REG_ES, UC_X86_REG_SP, UC_X86_REG_SS)
except ImportError:
    sys.exit("needs Debian's python3-unicorn: scripts/install-deps.sh test")

import i8086

SEGMENT = 0x1000
PUSHF = 0x9C
INSTRUCTION_LIMIT = 10_000
MESSAGE = b"\r\nRequires a 386 or later"

# Processor, DOS version, and what must come of it: the output and the exit
# code (None: INT 20h), or "386 code" for a run that gets past the check.
CASES = [
    ("8086", (5, 0), MESSAGE, 1),
    ("8086", (2, 0), MESSAGE, 1),
    ("286", (3, 30), MESSAGE, 1),
    ("8086", (1, 0), b"", None),
    ("286", (1, 0), b"", None),
    ("386", (5, 0), b"", "386 code"),
]

# The flags an older processor's PUSHF leaves on the stack.
FLAGS_OF = {
    "8086": lambda flags: flags | 0xF000,
    "286": lambda flags: flags & 0x0FFF,
    "386": lambda flags: flags,
}


def linear(segment, offset):
    return (segment << 4) + offset


class Run:
    def __init__(self, image, on_386, processor, version):
        self.on_386, self.processor, self.version = on_386, processor, version
        self.output, self.exit, self.problems = b"", "no ending", []
        self.after_pushf, self.count = False, 0
        self.uc = Uc(UC_ARCH_X86, UC_MODE_16)
        self.uc.mem_map(0, 0x110000)
        base = linear(SEGMENT, 0)
        # The program segment prefix: INT 20h first, the end of the memory
        # DOS gave at 0002h; the image at 100h.
        self.uc.mem_write(base, b"\xcd\x20" + (SEGMENT + 0x1000).to_bytes(2, "little"))
        self.uc.mem_write(base + 0x100, image)
        for register in (UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS):
            self.uc.reg_write(register, SEGMENT)
        self.uc.reg_write(UC_X86_REG_SP, 0xFFFE)
        self.uc.mem_write(base + 0xFFFE, b"\x00\x00")
        self.uc.hook_add(UC_HOOK_CODE, self.on_instruction)
        self.uc.hook_add(UC_HOOK_INTR, self.on_interrupt)

    def run(self):
        try:
            self.uc.emu_start(linear(SEGMENT, 0x100), 0x110000, count=INSTRUCTION_LIMIT)
        except UcError as error:
            self.problems.append(f"the emulator stopped: {error}")

    def stop(self, ending):
        self.exit = ending
        self.uc.emu_stop()

    def on_instruction(self, uc, address, size, _):
        self.count += 1
        if self.after_pushf:
            self.after_pushf = False
            top = linear(SEGMENT, uc.reg_read(UC_X86_REG_SP))
            flags = int.from_bytes(uc.mem_read(top, 2), "little")
            uc.mem_write(top, FLAGS_OF[self.processor](flags).to_bytes(2, "little"))
        offset = address - linear(SEGMENT, 0)
        if offset == self.on_386:
            self.stop("386 code")
            return
        code = bytes(uc.mem_read(address, size))
        reason = i8086.later_instruction(code)
        if reason:
            self.problems.append(f"{offset:04X}: {code.hex(' ')} is {reason}")
        self.after_pushf = code[-1:] == bytes([PUSHF])

    def on_interrupt(self, uc, number, _):
        ax = uc.reg_read(UC_X86_REG_AX)
        function = ax >> 8
        if number == 0x20:
            self.stop(None)
        elif number == 0x21 and function == 0x30:
            major, minor = self.version
            uc.reg_write(UC_X86_REG_AX, minor << 8 | major)
        elif number == 0x21 and function == 0x09:
            text = bytes(uc.mem_read(linear(SEGMENT, uc.reg_read(UC_X86_REG_DX)), 256))
            if b"$" not in text:
                self.problems.append("function 09h's text has no $")
            self.output += text.split(b"$")[0]
        elif number == 0x21 and function == 0x4C and self.version[0] >= 2:
            self.stop(ax & 0xFF)
        else:
            self.problems.append(f"INT {number:02X}h with AX={ax:04X}h, which DOS "
                                 f"{self.version[0]}.{self.version[1]} does not offer here")
            self.stop("unexpected call")


def address_of(elf, name):
    listing = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    for fields in (line.split() for line in listing.splitlines()):
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    sys.exit(f"{elf} has no symbol {name}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as program:
        image = program.read()
    on_386 = address_of(sys.argv[2], "__start_up_on_386")
    failed = 0
    for processor, version, output, ending in CASES:
        run = Run(image, on_386, processor, version)
        run.run()
        problems = list(run.problems)
        if run.output != output:
            problems.append(f"wrote {run.output!r}, expected {output!r}")
        if run.exit != ending:
            problems.append(f"ended with {run.exit!r}, expected {ending!r}")
        name = f"{processor} under DOS {version[0]}.{version[1]}"
        print(f"{'FAIL' if problems else 'PASS'}: {name} ({run.count} instructions)")
        for line in problems:
            print(f"    {line}")
        failed += bool(problems)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
