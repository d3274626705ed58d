// Where the screen lies in the console's screen buffer, and what a standard
// handle is.
#include <gtest/gtest.h>

#include "platform/os.h"
#include "platform/windows/cell_screen.h"
#include "platform/windows/console.h"

namespace {

using platform::windows_host::ConsoleLayout;
using platform::windows_host::layoutFor;

// Fields other than the size, the window and the cursor stay zero. The window's edges are
// inclusive, so {0, 0, 79, 23} is 80 columns by 24 rows.
CONSOLE_SCREEN_BUFFER_INFO bufferInfo(SHORT width, SHORT height, SMALL_RECT window, COORD cursor) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    info.dwSize = {width, height};
    info.srWindow = window;
    info.dwCursorPosition = cursor;
    return info;
}

TEST(ConsoleLayout, TheScreenIsTheWindowWithTheCursorOnIt) {
    // The screen follows the cursor's row: window rows 100 to 124 with the cursor on row 500 give
    // a first row of 476, so that the cursor is on the last of 25 rows, 24. A window of 400 rows
    // is cut to its lowest 255, from row 145, which puts a cursor on row 390 at 245; a cursor on
    // row 20 lies above those, so the screen starts at 20 instead. Columns do not follow: with the
    // window at column 40, a cursor at column 10 is held at 0.
    const struct {
        const char* name;
        CONSOLE_SCREEN_BUFFER_INFO info;
        // The first row and column are places in the buffer, which can be thousands of rows long;
        // the fields below are sizes and places on the screen, held in a byte.
        uint16_t firstRow, firstColumn;
        uint8_t rows, columns, cursorRow, cursorColumn;
    } kCases[] = {
        {"a buffer the size of its window", bufferInfo(80, 24, {0, 0, 79, 23}, {5, 10}), 0, 0, 24, 80, 10, 5},
        {"a window at the end of a long scrollback", bufferInfo(120, 9001, {0, 3000, 119, 3029}, {0, 3029}),
         3000, 0, 30, 120, 29, 0},
        {"a window scrolled up, away from the cursor", bufferInfo(80, 9001, {0, 100, 79, 124}, {0, 500}),
         476, 0, 25, 80, 24, 0},
        {"a window scrolled down, below the cursor", bufferInfo(80, 9001, {0, 600, 79, 624}, {3, 500}),
         500, 0, 25, 80, 0, 3},
        {"a window taller than a screen can be", bufferInfo(300, 400, {0, 0, 299, 399}, {7, 390}),
         145, 0, 255, 255, 245, 7},
        {"the cursor above the lowest rows of a tall window", bufferInfo(80, 400, {0, 0, 79, 399}, {0, 20}),
         20, 0, 255, 80, 0, 0},
        {"a window scrolled to the right", bufferInfo(200, 50, {40, 0, 119, 24}, {100, 3}), 0, 40, 25, 80, 3, 60},
        {"the cursor left of a window scrolled right", bufferInfo(200, 50, {40, 0, 119, 24}, {10, 3}), 0, 40,
         25, 80, 3, 0},
    };
    for (const auto& expected : kCases) {
        const ConsoleLayout layout = layoutFor(expected.info);
        EXPECT_EQ(layout.geometry.firstRow, expected.firstRow) << expected.name;
        EXPECT_EQ(layout.geometry.firstColumn, expected.firstColumn) << expected.name;
        EXPECT_EQ(layout.geometry.rows, expected.rows) << expected.name;
        EXPECT_EQ(layout.geometry.columns, expected.columns) << expected.name;
        EXPECT_EQ(layout.cursorRow, expected.cursorRow) << expected.name;
        EXPECT_EQ(layout.cursorColumn, expected.cursorColumn) << expected.name;
    }
}

TEST(StandardHandles, OnlyTheConsoleIsTheConsoleDevice) {
    namespace device = platform::os::device;
    using platform::windows_host::deviceWordFor;
    // The file type alone cannot tell the console from other character devices, so the second
    // argument says whether the handle is the console's.
    EXPECT_EQ(deviceWordFor(FILE_TYPE_CHAR, true),
              device::character | device::consoleInput | device::consoleOutput);
    // NUL, and a serial port, are character devices but not the console.
    EXPECT_EQ(deviceWordFor(FILE_TYPE_CHAR, false), device::character);
    EXPECT_EQ(deviceWordFor(FILE_TYPE_DISK, false), 0);
    EXPECT_EQ(deviceWordFor(FILE_TYPE_PIPE, false), 0);
    EXPECT_EQ(deviceWordFor(FILE_TYPE_UNKNOWN, false), 0);
}

}  // namespace
