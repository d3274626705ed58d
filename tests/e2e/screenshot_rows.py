#!/usr/bin/env python3
"""Reads a screenshot of a light terminal window and checks its dark rows.

Usage: screenshot_rows.py XWD_FILE

The file is what `xwd -id WINDOW` writes (ZPixmap, 24 or 32 bits a pixel).
On a terminal in its default colours, black on white, a row of pixels is
dark across at most the part that plix's box covers (its 32 cells, white on
black, in a row of 80) plus the odd glyph. The check fails when a row of
pixels is dark across most of the window's width, as the blanks brought in
by a scroll are when they take the box's black background, or when no row
shows the box at all. A failure prints the rows' dark fractions.
"""
import struct
import sys

import numpy

HEADER_FIELDS = 25
# A row is the box's when about 32 of 80 cells are dark, a band when nearly
# all of them are.
BOX_FRACTION = (0.30, 0.55)
BAND_FRACTION = 0.80
DARK_LUMINANCE = 80
# The window's border and xterm's inner border, left out.
BORDER = 3


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">%dI" % HEADER_FIELDS, data[: 4 * HEADER_FIELDS])
    header_size, _, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    colours = fields[19]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise SystemExit(f"{path}: not a 24- or 32-bit ZPixmap")
    start = header_size + 12 * colours
    rows = numpy.frombuffer(data, numpy.uint8, height * bytes_per_line, start)
    rows = rows.reshape(height, bytes_per_line)
    step = bits_per_pixel // 8
    pixels = numpy.zeros((height, width), numpy.uint32)
    for byte in range(step):
        shift = 8 * byte if byte_order == 0 else 8 * (step - 1 - byte)
        pixels |= rows[:, byte : width * step : step].astype(numpy.uint32) << shift
    channels = []
    for mask in masks:
        shift = (mask & -mask).bit_length() - 1
        channels.append((pixels & mask) >> shift)
    red, green, blue = channels
    return 0.299 * red + 0.587 * green + 0.114 * blue


def main():
    luminance = read_xwd(sys.argv[1])[BORDER:-BORDER, BORDER:-BORDER]
    fractions = (luminance < DARK_LUMINANCE).mean(axis=1)
    bands = [row for row, fraction in enumerate(fractions) if fraction > BAND_FRACTION]
    box_rows = [row for row, fraction in enumerate(fractions)
                if BOX_FRACTION[0] <= fraction <= BOX_FRACTION[1]]
    summary = " ".join(f"{fraction:.2f}" for fraction in fractions[:: max(1, len(fractions) // 48)])
    faults = []
    if bands:
        faults.append(f"{len(bands)} pixel rows dark across the width (rows {bands[0]} to {bands[-1]})")
    if not box_rows:
        faults.append("no pixel row dark across the box's width: no box in black")
    if faults:
        print("; ".join(faults) + f"; dark fraction by row: {summary}")
        return 1
    print(f"{len(box_rows)} pixel rows of the box, none dark across the width")
    return 0


if __name__ == "__main__":
    sys.exit(main())
