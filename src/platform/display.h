// The text display: adapter detection, mode, cursor, scrolling and the cells.
// Rows and columns are counted from 0 here, as the video BIOS counts them.
#pragma once

#include <cstdint>

namespace platform::display {

// `Terminal` is a character terminal: any size it reports is its text mode,
// and it has no palette, border or modes to set.
enum class AdapterKind : uint8_t { Mda, Cga, Ega, Mcga, Vga, Hercules, Terminal };
enum class DisplayKind : uint8_t { Monochrome, Colour200, Enhanced350, Analogue, Terminal };

struct Adapter {
    AdapterKind adapter;
    DisplayKind display;
    bool paletteProgrammable;
    uint16_t videoMemoryKb;
};
Adapter detectAdapter();

// INT 10h function 0Fh.
struct Mode {
    uint8_t mode;
    uint8_t columns;
    uint8_t page;
};
Mode currentMode();

// INT 10h AX = 1130h: rows − 1, or 0 where the function is missing.
uint8_t lastRowIndex();

struct Cursor {
    uint8_t row;
    uint8_t column;
    uint8_t shapeStart;
    uint8_t shapeEnd;
};
// Shows `page` (INT 10h function 05h) and reads its cursor (function 03h).
// A terminal has one page.
Cursor showPage(uint8_t page);
void placeCursor(uint8_t page, uint8_t row, uint8_t column);
// Bit 5 of the start line hides the cursor.
void setCursorShape(uint8_t start, uint8_t end);

// What only a PC's adapter has, which the screen service asks of no
// terminal: each part when asked, in this order.
struct AdapterSettings {
    // The text mode (INT 10h function 00h), which clears the screen; before
    // it the scan lines (function 12h, BL = 30h: 1 for 350, 2 for 400, 0
    // neither), after it the 8 × 8 font (for 43 or 50 rows) and the page
    // shown (function 05h).
    bool setMode;
    uint8_t mode;
    uint8_t scanLines;
    bool smallFont;
    bool showPage;
    uint8_t page;
    // The 16 palette registers and the overscan register (AX = 1002h).
    const uint8_t* palette;
    // The border colour (function 0Bh).
    bool setBorder;
    uint8_t border;
    // CRTC register 0Ah, the cursor start line, on an EGA.
    bool setCursorStartLine;
    uint8_t cursorStartLine;
};
void setAdapter(const AdapterSettings& settings);
// The BIOS equipment byte (0040h:0010h) put back as the first
// detectAdapter found it; true when it had changed since.
bool putEquipmentBack();

// INT 10h function 06h: scroll the rectangle up by `lines` (0 clears it),
// filling with blanks in `attribute`.
void scrollUp(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
              uint8_t attribute);

struct Cell {
    uint8_t character;
    uint8_t attribute;
};
// Stores a run of cells on one row from (row, column) and sets the page's
// BIOS cursor word to the cell after the run.
void storeCells(uint8_t page, uint8_t row, uint8_t column, const Cell* cells, uint8_t count);

}  // namespace platform::display
