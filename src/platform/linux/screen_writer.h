// Draws the text screen's cells on a character terminal.
//
// Addressed: the cursor position is known, so every cell goes to its place
// with cursor addressing, scrolling uses a scroll region for just the rows
// concerned, and after every operation the terminal's cursor stands where the
// screen's cursor is, so that text written to standard output continues there.
// Plain: the position is unknown (or the terminal takes no sequences): rows
// are written as lines one after the other; going down a row, or scrolling,
// is a line break.
//
// The cursor's visibility is the terminal's (Terminal::hideCursor).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/display.h"
#include "platform/linux/output_buffer.h"

namespace platform::linux_host {

// What the terminal shows differently from what it had, read by the signal
// handlers that put the terminal back and take the run up again.
struct ScreenChanges {
    // The run wants the cursor hidden (Terminal::hideCursor).
    std::atomic<bool> cursorHidden{false};
    std::atomic<bool> scrollRegionSet{false};
    std::atomic<bool> renditionSet{false};
    // The process was stopped and continued, or the terminal was resized:
    // whatever the shell printed in between, or the terminal's reflowing of
    // its lines for the new size, has moved the screen, so positions are no
    // longer known.
    std::atomic<bool> positionLost{false};
    // The terminal has a new size, which is read again before the next
    // output.
    std::atomic<bool> resized{false};
};

struct ScreenStyle {
    bool sequences;  // the terminal takes escape sequences at all
    bool colour;     // SGR colours
    bool utf8;       // UTF-8 glyphs, else ASCII stand-ins
};

enum class ScreenLayout : uint8_t { Addressed, Plain };

struct ScreenGeometry {
    uint8_t columns;
    uint8_t rows;
    // The terminal row (from 0) of the screen's row 0, for terminals with more
    // rows than a screen row number can count.
    uint16_t firstRow;
};

class ScreenWriter {
public:
    // `cursorRow`: the row the terminal's cursor is on.
    ScreenWriter(ByteSink& sink, ScreenStyle style, ScreenLayout layout, ScreenGeometry geometry,
                 uint8_t cursorRow, ScreenChanges& changes);

    void storeCells(uint8_t row, uint8_t column, const display::Cell* cells, uint8_t count);
    // Scrolls whole rows `top` to `bottom` up by `lines`, the rows brought in
    // blank in the terminal's own colours; or, with `lines` 0, clears them to
    // blanks in `attribute`. The cursor goes back to the cell given.
    void scrollUp(uint8_t lines, uint8_t top, uint8_t bottom, uint8_t attribute, uint8_t cursorRow,
                  uint8_t cursorColumn);
    void placeCursor(uint8_t row, uint8_t column);
    // The terminal's new size, for the output from now on.
    void resize(ScreenGeometry geometry) { geometry_ = geometry; }

private:
    void begin();
    void end(OutputBuffer& out);
    void moveTo(OutputBuffer& out, uint8_t row, uint8_t column) const;
    void cell(OutputBuffer& out, display::Cell cell);
    void blanks(OutputBuffer& out, uint8_t count, uint8_t attribute);
    void clearRows(OutputBuffer& out, uint8_t top, uint8_t bottom, uint8_t attribute);
    void storePlain(OutputBuffer& out, uint8_t row, uint8_t column, const display::Cell* cells,
                    uint8_t count);
    void plainLineTo(OutputBuffer& out, uint8_t row);
    void scrollPlain(OutputBuffer& out, uint8_t lines);

    ByteSink& sink_;
    ScreenStyle style_;
    ScreenLayout layout_;
    ScreenGeometry geometry_;
    ScreenChanges& changes_;
    // The rendition in force during an operation; none between operations.
    int currentAttribute_ = -1;
    // The row of the last operation.
    uint8_t cursorRow_;

    // Plain: the screen row that the terminal's line stands for, and the cells
    // of that line, all of them already on the terminal.
    uint8_t lineRow_;
    std::array<display::Cell, 255> line_{};
    uint8_t lineLength_ = 0;
};

}  // namespace platform::linux_host
