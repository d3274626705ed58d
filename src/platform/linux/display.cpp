// The display on a character terminal. It has one page, no modes, palette or
// border to set, and the size the terminal reports. The BIOS's cursor word
// and cursor shape are kept here. Until the first output the cursor is left
// alone; from then on it is hidden, until the shape shows it again. With
// standard output elsewhere the cursor is neither placed nor hidden
// (Console::outputOnTerminal).
#include "platform/display.h"

#include <algorithm>

#include "platform/linux/console.h"

namespace platform::display {
namespace {

using linux_host::console;

// 80 × 25 colour text, which is what a terminal's text stands for.
constexpr uint8_t kColourTextMode = 3;
constexpr uint8_t kHiddenShape = 0x20;

struct DisplayState {
    uint8_t cursorRow = 0;
    uint8_t cursorColumn = 0;
    bool cursorRead = false;
    uint8_t shapeStart = 6;
    uint8_t shapeEnd = 7;
    bool outputBegun = false;
};

DisplayState gState;

// The cursor word starts where the terminal's cursor was found.
void readStartCursor() {
    if (!gState.cursorRead) {
        gState.cursorRead = true;
        gState.cursorRow = console().layout().cursorRow;
        gState.cursorColumn = console().layout().cursorColumn;
    }
}

void beginOutput() {
    if (!gState.outputBegun) {
        gState.outputBegun = true;
        console().hideCursor(true);
    }
}

}  // namespace

Adapter detectAdapter() {
    return {AdapterKind::Terminal, DisplayKind::Terminal, false, 16};
}

Mode currentMode() {
    return {kColourTextMode, console().layout().geometry.columns, 0};
}

uint8_t lastRowIndex() {
    return static_cast<uint8_t>(console().layout().geometry.rows - 1);
}

Cursor showPage(uint8_t) {
    readStartCursor();
    return {gState.cursorRow, gState.cursorColumn, gState.shapeStart, gState.shapeEnd};
}

void placeCursor(uint8_t, uint8_t row, uint8_t column) {
    readStartCursor();
    gState.cursorRow = row;
    gState.cursorColumn = column;
    if (!console().outputOnTerminal()) {
        return;
    }
    if (auto* screen = console().screen()) {
        beginOutput();
        screen->placeCursor(row, column);
    }
}

void setCursorShape(uint8_t start, uint8_t end) {
    gState.shapeStart = start;
    gState.shapeEnd = end;
    gState.outputBegun = true;
    console().hideCursor((start & kHiddenShape) != 0);
}

// A terminal has none of a PC adapter's settings, nor its equipment byte;
// the screen service asks for them only of a PC's adapter.
void setAdapter(const AdapterSettings&) {}
bool putEquipmentBack() {
    return false;
}

// A terminal scrolls whole rows; the services only ever scroll the full width.
void scrollUp(uint8_t lines, uint8_t top, uint8_t, uint8_t bottom, uint8_t, uint8_t attribute) {
    readStartCursor();
    if (auto* screen = console().screen()) {
        beginOutput();
        screen->scrollUp(lines, top, bottom, attribute, gState.cursorRow, gState.cursorColumn);
    }
}

void storeCells(uint8_t, uint8_t row, uint8_t column, const Cell* cells, uint8_t count) {
    readStartCursor();
    gState.cursorRow = row;
    gState.cursorColumn = static_cast<uint8_t>(std::min(column + count, 0xFF));
    if (auto* screen = console().screen()) {
        beginOutput();
        screen->storeCells(row, column, cells, count);
    }
}

}  // namespace platform::display
