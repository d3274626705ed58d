/*
 * Maps screen rows and columns to screen-buffer coordinates and writes, scrolls and clears cells
 * there through the console API. layoutFor works out the geometry from which Console::setUp builds
 * a CellScreen; nothing here updates it, so a later move of the window is not followed. Writes and
 * cursor moves get their coordinates from at, while scrollUp adds the origin itself and leaves the
 * cursor alone.
 */
#include "platform/windows/cell_screen.h"

#include <algorithm>

#include "platform/windows/cp437.h"

namespace platform::windows_host {
namespace {

// Screen rows and columns are counted in a byte.
constexpr int kMaxCount = 255;

}  // namespace

ConsoleLayout layoutFor(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    const SMALL_RECT& window = info.srWindow;
    const int rows = std::clamp(window.Bottom - window.Top + 1, 2, kMaxCount);
    const int columns = std::clamp(window.Right - window.Left + 1, 1, kMaxCount);
    const int cursorRow = info.dwCursorPosition.Y;
    int firstRow = std::max<int>(window.Top, window.Bottom - rows + 1);
    // Keeps the cursor's row on the screen: with window rows 100 to 124 and the cursor on row 130,
    // the range is 106 to 130, so the screen starts at 106 and the cursor is on its row 24.
    firstRow = std::clamp(firstRow, std::max(cursorRow - rows + 1, 0), cursorRow);
    const int column = std::clamp(info.dwCursorPosition.X - window.Left, 0, columns - 1);
    return {{static_cast<uint16_t>(firstRow), static_cast<uint16_t>(window.Left),
             static_cast<uint8_t>(rows), static_cast<uint8_t>(columns)},
            static_cast<uint8_t>(cursorRow - firstRow),
            static_cast<uint8_t>(column)};
}

COORD CellScreen::at(uint8_t row, uint8_t column) const {
    // store may ask for the column after a full row: 80 of 80 columns becomes 79. The row is taken
    // as given.
    const int lastColumn = geometry_.columns - 1;
    return {static_cast<SHORT>(geometry_.firstColumn + std::min<int>(column, lastColumn)),
            static_cast<SHORT>(geometry_.firstRow + row)};
}

void CellScreen::store(uint8_t row, uint8_t column, const display::Cell* cells, uint8_t count) {
    // Cells past the right edge are dropped, not wrapped; if none fit, the cursor stays too.
    const int fits = std::min<int>(count, geometry_.columns - column);
    if (fits <= 0) {
        return;
    }
    CHAR_INFO run[kMaxCount];
    for (int i = 0; i < fits; ++i) {
        run[i].Char.UnicodeChar = static_cast<WCHAR>(cp437::glyph(cells[i].character));
        run[i].Attributes = cells[i].attribute;
    }
    const COORD first = at(row, column);
    SMALL_RECT region{first.X, first.Y, static_cast<SHORT>(first.X + fits - 1), first.Y};
    WriteConsoleOutputW(output_, run, {static_cast<SHORT>(fits), 1}, {0, 0}, &region);
    // Capped before the cast, since 250 + 10 would wrap to column 4.
    placeCursor(row, static_cast<uint8_t>(std::min(column + count, kMaxCount)));
}

void CellScreen::scrollUp(uint8_t lines, uint8_t top, uint8_t bottom) {
    const auto left = static_cast<SHORT>(geometry_.firstColumn);
    const auto right = static_cast<SHORT>(geometry_.firstColumn + geometry_.columns - 1);
    // From the screen's top, the rows above the window scroll along.
    const int firstRow = top == 0 ? 0 : geometry_.firstRow + top;
    const int lastRow = geometry_.firstRow + bottom;
    const CHAR_INFO blank{{L' '}, fill_};
    SMALL_RECT clip{left, static_cast<SHORT>(firstRow), right, static_cast<SHORT>(lastRow)};
    // With buffer rows 5 to 10, 5 lines still move row 10 to row 5; 6 leave nothing to move.
    if (lines == 0 || firstRow + lines > lastRow) {
        // The clip region cleared: a scroll by more rows than it holds
        // brings in only blanks.
        const SMALL_RECT area{left, static_cast<SHORT>(geometry_.firstRow + top), right,
                              static_cast<SHORT>(lastRow)};
        // Starts from the screen's own row, not firstRow, which is 0 when top is 0, so clearing
        // spares the scrollback.
        for (SHORT y = area.Top; y <= area.Bottom; ++y) {
            DWORD done = 0;
            const DWORD width = static_cast<DWORD>(right - left + 1);
            FillConsoleOutputCharacterW(output_, L' ', width, {left, y}, &done);
            FillConsoleOutputAttribute(output_, fill_, width, {left, y}, &done);
        }
        return;
    }
    const SMALL_RECT moved{left, static_cast<SHORT>(firstRow + lines), right,
                           static_cast<SHORT>(lastRow)};
    ScrollConsoleScreenBufferW(output_, &moved, &clip, {left, static_cast<SHORT>(firstRow)}, &blank);
}

void CellScreen::placeCursor(uint8_t row, uint8_t column) {
    SetConsoleCursorPosition(output_, at(row, column));
}

}  // namespace platform::windows_host
