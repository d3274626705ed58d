// The text screen as the service keeps it. Rows and columns count from 1.
#pragma once

#include <cstdint>

#include "platform/display.h"

struct ScreenState {
    uint8_t biosMode;
    uint8_t columns;
    uint8_t rows;
    uint8_t windowTop;
    uint8_t windowBottom;
    // `columns` + 1 means the row is full and the next shown byte begins a new row.
    uint8_t cursorRow;
    uint8_t cursorColumn;
    uint8_t attribute;
    uint8_t foreground;
    uint8_t background;
    uint8_t border;
    platform::display::AdapterKind adapter;
    platform::display::DisplayKind display;
    bool paletteProgrammable;
    uint16_t videoMemoryKb;
    uint16_t videoSegment;
    uint16_t pageSize;
    uint8_t page;
    uint8_t startCursorShape[2];
    bool cursorHidden;
    bool prepared;
    bool modeSetPending;
    bool scrollPending;
    bool outputRedirected;
    uint8_t redirectColumn;
    bool monochromeSet;
};
