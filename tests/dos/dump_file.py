"""Reading what the DOS tools wrote: DUMP.COM's NAME.DMP, the vector tables
that LAUNCH.COM saves and its LAUNCH.TXT line."""

import struct

HEADER = struct.Struct("<4s4BHH4B4BHBB8H")
HEADER_FIELDS = ("magic mode columns rows page page_offset video_segment cursor_row "
                 "cursor_column cursor_start cursor_end equipment speaker_port "
                 "interrupt_mask break_checking timer_highest_count clock_ticks_seen "
                 "keys_waiting").split()
VECTOR_TABLE_BYTES = 1024


class Dump:
    """The screen and the machine as DUMP.COM recorded them. Rows and
    columns count from 1; cells are (character, attribute) pairs."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        values = HEADER.unpack_from(data, 0)
        for name, value in zip(HEADER_FIELDS, values):
            setattr(self, name, value)
        if self.magic != b"DUMP":
            raise ValueError(f"{path}: not a dump")
        self.keys = list(values[len(HEADER_FIELDS):][:min(self.keys_waiting, 8)])
        self.vectors = vectors_from(data[HEADER.size:HEADER.size + VECTOR_TABLE_BYTES])
        cells = data[HEADER.size + VECTOR_TABLE_BYTES:]
        expected = self.rows * self.columns * 2
        if len(cells) != expected:
            raise ValueError(f"{path}: {len(cells)} bytes of cells, expected {expected}")
        self.cells = [[(cells[((r * self.columns) + c) * 2], cells[((r * self.columns) + c) * 2 + 1])
                       for c in range(self.columns)] for r in range(self.rows)]

    def cell(self, row, column):
        return self.cells[row - 1][column - 1]

    def row_text(self, row):
        return bytes(character for character, _ in self.cells[row - 1])


def vectors_from(table):
    return [struct.unpack_from("<HH", table, 4 * n) for n in range(256)]


def read_vectors(path):
    with open(path, "rb") as f:
        table = f.read()
    if len(table) != VECTOR_TABLE_BYTES:
        raise ValueError(f"{path}: {len(table)} bytes, expected a vector table of 1024")
    return vectors_from(table)


def read_launch_report(path):
    """LAUNCH.TXT as a dict of its key=value words."""
    with open(path, "rb") as f:
        words = f.read().decode("ascii").split()
    return dict(word.split("=", 1) for word in words)
