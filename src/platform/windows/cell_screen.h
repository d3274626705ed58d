// The text screen as cells of the console's screen buffer: the screen is the
// window the console shows (its lowest 255 rows and first 255 columns when
// it is larger), and every cell goes to its place with the console's own
// cell calls, its attribute byte as the console's character attributes,
// which have the PC's layout (bit 7, the blink bit, is the bright background
// the PC shows with blinking turned off).
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/display.h"

namespace platform::windows_host {

struct ScreenGeometry {
    uint16_t firstRow;     // of the screen buffer, the screen's row 0
    uint16_t firstColumn;  // of the screen buffer, the screen's column 0
    uint8_t rows;
    uint8_t columns;
};

struct ConsoleLayout {
    ScreenGeometry geometry;
    uint8_t cursorRow;  // on the screen, from 0
    uint8_t cursorColumn;
};

// The screen that a screen buffer's window shows, and the cursor on it. A
// cursor outside the window (its view scrolled away) brings the screen to
// the cursor's rows.
ConsoleLayout layoutFor(const CONSOLE_SCREEN_BUFFER_INFO& info);

class CellScreen {
public:
    // `fillAttribute`: the console's own colours, for the blanks that
    // scrolling and clearing bring in, so that they match the rest of the
    // console rather than the notice's black.
    CellScreen(HANDLE output, ScreenGeometry geometry, WORD fillAttribute)
        : output_(output), geometry_(geometry), fill_(fillAttribute) {}

    // A run of cells on one row; the console's cursor then stands after it,
    // where text written to standard output goes on.
    void store(uint8_t row, uint8_t column, const display::Cell* cells, uint8_t count);
    // Rows `top` to `bottom` moved up by `lines` (0 clears them), the full
    // width. A scroll from the screen's top row moves that row into the
    // scrollback above the window, as the console's own output does.
    void scrollUp(uint8_t lines, uint8_t top, uint8_t bottom);
    void placeCursor(uint8_t row, uint8_t column);

private:
    COORD at(uint8_t row, uint8_t column) const;

    HANDLE output_;
    ScreenGeometry geometry_;
    WORD fill_;
};

}  // namespace platform::windows_host
