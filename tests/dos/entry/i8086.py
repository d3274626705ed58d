"""What an 8086 or 8088 can run: the test of one instruction's bytes, and
the instructions objdump finds in a range of code decoded as 8086 code."""

import subprocess

# Prefixes the 8086 has: ES, CS, SS and DS overrides, LOCK, REPNE, REP.
PREFIXES_8086 = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}

# What later processors added, by its first byte after the prefixes.
LATER = {
    0x0F: "a two-byte opcode (286 or later; POP CS on an 8086)",
    0x60: "PUSHA (186)", 0x61: "POPA (186)", 0x62: "BOUND (186)",
    0x63: "ARPL (286)", 0x64: "an FS override (386)", 0x65: "a GS override (386)",
    0x66: "an operand-size prefix (386)", 0x67: "an address-size prefix (386)",
    0x68: "PUSH of an immediate (186)", 0x69: "IMUL by an immediate (186)",
    0x6A: "PUSH of an immediate (186)", 0x6B: "IMUL by an immediate (186)",
    0x6C: "INS (186)", 0x6D: "INS (186)", 0x6E: "OUTS (186)", 0x6F: "OUTS (186)",
    0xC0: "a shift by an immediate (186)", 0xC1: "a shift by an immediate (186)",
    0xC8: "ENTER (186)", 0xC9: "LEAVE (186)",
}


def later_instruction(code):
    """Why the instruction whose bytes are `code` is not 8086 code, or None."""
    for byte in code:
        if byte in PREFIXES_8086:
            continue
        return LATER.get(byte)
    return "prefixes only"


def instructions(objdump_args):
    """(address, bytes, text) of each instruction objdump decodes as 8086
    code; objdump_args say what to decode."""
    listing = subprocess.run(["objdump", "-d", "-m", "i8086", "-w", *objdump_args],
                             check=True, capture_output=True, text=True).stdout
    found = []
    for line in listing.splitlines():
        fields = line.split("\t")
        if len(fields) < 3 or not fields[0].strip().endswith(":"):
            continue
        address = int(fields[0].strip()[:-1], 16)
        code = bytes.fromhex(fields[1].replace(" ", ""))
        found.append((address, code, fields[2].strip()))
    return found


def problems(found):
    """One line for each instruction of `found` that is not 8086 code."""
    lines = []
    for address, code, text in found:
        reason = "not an instruction" if "(bad)" in text else later_instruction(code)
        if reason:
            lines.append(f"{address:04X}: {code.hex(' ')}  {text}: {reason}")
    return lines
