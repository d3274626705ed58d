"""What the screen must show after PLIX: the screen before, with the lines
PLIX prints written at the cursor by the rules of its text window (rows 1
to rows - 1; the last row is never written), for lines of shown bytes."""

NOTICE_ATTRIBUTE = 0x0F
START_ATTRIBUTE = 0x07
BLANK = 0x20


class TextWindow:
    def __init__(self, cells, cursor_row, cursor_column):
        self.cells = [list(row) for row in cells]
        self.rows = len(cells)
        self.columns = len(cells[0])
        self.bottom = self.rows - 1
        self.row, self.column = cursor_row, cursor_column
        self.attribute = START_ATTRIBUTE
        # A start on the last row moves the cursor into the window; the
        # window scrolls once when the screen is first prepared.
        self.scroll_pending = self.row == self.rows
        if self.scroll_pending:
            self.row = self.bottom

    def set_color(self, attribute):
        if self.scroll_pending:
            self.scroll()
            self.scroll_pending = False
        self.attribute = attribute

    def print_line(self, text):
        fits = len(text) < 256 and len(text) <= self.columns - self.column + 1
        if not fits and self.column > 1:
            self.line_break()
        for byte in text:
            if self.column > self.columns:
                self.line_break()
            self.cells[self.row - 1][self.column - 1] = (byte, self.attribute)
            self.column += 1
        self.line_break()

    def line_break(self):
        self.column = 1
        if self.row == self.bottom:
            self.scroll()
        else:
            self.row += 1

    def mark_line_break(self):
        """A line break written through DOS: the cursor follows it within
        the window; nothing is written or scrolled."""
        self.column = 1
        if self.row < self.bottom:
            self.row += 1

    def scroll(self):
        del self.cells[0]
        self.cells.insert(self.bottom - 1, [(BLANK, self.attribute)] * self.columns)


def expected_screen(before, lines, output_redirected=False, line_breaks_after=0):
    """The cells and the cursor (row, column) PLIX must leave, from the
    dump taken just before it started: the lines printed, then the line
    breaks of a report written through DOS."""
    window = TextWindow(before.cells, before.cursor_row, before.cursor_column)
    window.set_color(NOTICE_ATTRIBUTE)
    if not output_redirected:
        for line in lines:
            window.print_line(line)
    for _ in range(line_breaks_after):
        window.mark_line_break()
    return window.cells, (window.row, window.column)
