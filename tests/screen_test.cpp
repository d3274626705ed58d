// The text screen's rules: fit and wrap, control bytes, scrolling, colours,
// redirected output and the modes it accepts.
#include <gtest/gtest.h>

#include <optional>

#include "screen/text_screen.h"
#include "sim_fixtures.h"

using namespace fixtures;
using platform::display::AdapterKind;
using platform::display::DisplayKind;

namespace {

// The length goes along with the pointer, so a text may hold 00h bytes, and print("") passes a
// length of 0. The size is narrowed to 16 bits, which limits a text to 65535 bytes.
void print(const std::string& text) {
    TextScreen::printLine({reinterpret_cast<const uint8_t*>(text.data()),
                           static_cast<uint16_t>(text.size())});
}

// Runs `body` on a screen filled with '.' and returns the machine's final state.
struct ScreenRun {
    // The filler differs from the blank that clearing and scrolling leave behind. A later '.'
    // therefore means a cell that nothing has touched, while ' ' means one that was cleared or
    // overwritten. The fill must come before the body runs.
    explicit ScreenRun(sim::Config config) : pc(std::move(config)) { pc.fillScreen({'.', 0x1E}); }
    int run(const std::function<void()>& body) { return pc.runWith(body); }
    // Public, and kept after run() returns, so that a test can look at cells, events and standard
    // output once the end-of-run work is over.
    sim::Machine pc;
};

// Its length of 32 sets the limit for the fit: 49 + 32 - 1 = 80, so column 49 is the last from
// which it fits on an 80-column row.
const std::string line32(32, 'a');

TEST(PrintLine, StartsAtTheCursorColumnOnlyWhenTheLineFits) {
    struct Case {
        uint8_t column;
        uint8_t firstRow, firstColumn;
    };
    // From column 49 the line fills 49 to 80 and stays on row 10. From column 50 it would need
    // column 81, so it starts at column 1 of row 11 instead of being split.
    const Case cases[] = {{1, 10, 1}, {2, 10, 2}, {49, 10, 49}, {50, 11, 1}, {80, 11, 1}};
    for (const Case& c : cases) {
        ScreenRun screen(console(10, c.column));
        std::pair<uint8_t, uint8_t> afterFirst, afterSecond;
        screen.run([&] {
            print(line32);
            // Read inside the body, because the state between the two prints is wanted as well as
            // the one after them.
            afterFirst = {TextScreen::state().cursorRow, TextScreen::state().cursorColumn};
            print("bb");
            afterSecond = {TextScreen::state().cursorRow, TextScreen::state().cursorColumn};
        });
        const sim::Machine& pc = screen.pc;
        EXPECT_EQ(pc.rowText(c.firstRow).substr(c.firstColumn - 1, 32), line32) << int(c.column);
        // The cell just left of the text must still hold the filler, which shows that the text was
        // not moved left or padded. A text at column 1 has no such cell.
        if (c.firstColumn > 1) {
            EXPECT_EQ(pc.cell(c.firstRow, static_cast<uint8_t>(c.firstColumn - 1)).character, '.');
        }
        // No empty row, even when the line ended in the last column.
        const auto next = static_cast<uint8_t>(c.firstRow + 1);
        // For a start at column 49 the text ends in column 80 of row 10, and the cursor must be at
        // row 11, column 1. If the wrap and the line's own break both counted, it would be on row
        // 12.
        EXPECT_EQ(afterFirst, std::make_pair(next, uint8_t{1})) << int(c.column);
        EXPECT_EQ(pc.rowText(next).substr(0, 2), "bb");
        EXPECT_EQ(afterSecond, std::make_pair(static_cast<uint8_t>(next + 1), uint8_t{1}));
    }
}

// 81 characters from column 1 fill row 5 and carry one over to row 6. The rest of row 6 keeps its
// filler, so a line break does not blank the remainder of a row. The empty text moves past row 7
// without writing to it, which puts "c" on row 8.
TEST(PrintLine, WrapsALongTextAndGivesAnEmptyTextALineBreak) {
    ScreenRun screen(console(5, 1));
    screen.run([] {
        print(std::string(80, 'a') + "b");
        print("");
        print("c");
    });
    const sim::Machine& pc = screen.pc;
    EXPECT_EQ(pc.rowText(5), std::string(80, 'a'));
    EXPECT_EQ(pc.rowText(6), "b" + std::string(79, '.'));
    EXPECT_EQ(pc.rowText(7), std::string(80, '.'));
    EXPECT_EQ(pc.rowText(8).substr(0, 2), "c.");
}

TEST(PrintLine, StoresARunThatFitsInOnePass) {
    ScreenRun screen(console(3, 1));
    screen.run([] { print(line32); });
    ASSERT_EQ(screen.pc.stores().size(), 1u);
    // The stores are logged with zero-based positions: row 3, column 1 becomes 2, 0. A single
    // entry with a count of 32 shows that the run was not stored cell by cell.
    EXPECT_EQ(screen.pc.stores()[0], std::make_tuple(uint8_t{2}, uint8_t{0}, uint8_t{32}));
}

TEST(PrintLine, ShowsGlyphBytesAndActsOnControlBytes) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> rows;  // rows 5 onwards, their first 12 characters
        // The position after the line's closing break, so the column is 1 in each case, and the
        // row is one below the last character printed.
        std::pair<uint8_t, uint8_t> cursor;
    };
    // Several literals are split after a hex escape, because "\x0bc" would be read as one longer
    // escape. Traced for "right and down": "a" leaves the cursor at column 4 after two moves
    // right, "b" goes there, the move down keeps column 5, and "c" lands on row 6, column 5. For
    // "left and up", two moves left from column 4 let "X" replace "b", and "Y" goes to row 4,
    // above the rows compared.
    const Case cases[] = {
        {"glyphs", std::string("\x00\x01\x06\x08\x0E\x1B\x10\x11", 8),
         {std::string("\x00\x01\x06\x08\x0E\x1B\x10\x11", 8) + "....", "............"}, {6, 1}},
        {"line feed and return", "a\nb\rc",
         {"a...........", "b...........", "c...........", "............"}, {8, 1}},
        {"tab", "a\tb\t\tc",
         {"a       b   ", "............"}, {6, 1}},
        {"home", "ab\x0b" "c", {"ab.........."}, {2, 1}},
        {"right and down", "a\x1c\x1c" "b\x1f" "c",
         {"a..b........", "....c......."}, {7, 1}},
        {"left and up", "abc\x1d\x1d" "X\x1e" "Y",
         {"aXc.........", "............"}, {5, 1}},
    };
    for (const Case& c : cases) {
        ScreenRun screen(console(5, 1));
        std::pair<uint8_t, uint8_t> cursor;
        screen.run([&] {
            print(c.text);
            cursor = {TextScreen::state().cursorRow, TextScreen::state().cursorColumn};
        });
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // Only 12 characters are compared. In the tab case "b" stands at column 9, and the
            // cells passed over hold blanks, not filler; the "c" after two more tabs lies beyond
            // the part compared.
            EXPECT_EQ(screen.pc.rowText(static_cast<uint8_t>(5 + i)).substr(0, 12), c.rows[i])
                << c.name << " row " << 5 + i;
        }
        EXPECT_EQ(cursor, c.cursor) << c.name;
    }
}

// The clear wipes the "ab" already printed on row 5 and sends the cursor to row 1, column 1, where
// "c" follows. Row 25 lies below the window, which ends at row 24, so its filler must survive.
TEST(PrintLine, HomeAndClearActOnTheWindowOnly) {
    ScreenRun screen(console(5, 3));
    screen.run([] { print("ab\x0c" "c"); });
    const sim::Machine& pc = screen.pc;
    EXPECT_EQ(pc.rowText(1), "c" + std::string(79, ' '));
    EXPECT_EQ(pc.rowText(24), std::string(80, ' '));
    EXPECT_EQ(pc.rowText(25), std::string(80, '.'));
}

TEST(PrintLine, CursorMovesStopAtTheWindowEdges) {
    ScreenRun screen(console(1, 1));
    std::pair<uint8_t, uint8_t> afterLeftUp, afterRightDown;
    screen.run([&] {
        TextScreen::setColor(15, 0, 0);
        // Left and up from row 1, column 1 have nowhere to go, so "a" lands in the corner and the
        // closing break leads to row 2.
        print("\x1d\x1e" "a");
        afterLeftUp = {TextScreen::state().cursorRow, TextScreen::state().cursorColumn};
    });
    EXPECT_EQ(screen.pc.rowText(1).substr(0, 2), "a.");
    EXPECT_EQ(afterLeftUp, std::make_pair(uint8_t{2}, uint8_t{1}));

    ScreenRun bottom(console(24, 80));
    bottom.run([&] {
        print(std::string(1, '\x1c') + "\x1f");
        afterRightDown = {TextScreen::state().cursorRow, TextScreen::state().cursorColumn};
    });
    // The line does not fit at column 80, so it begins on a new row: the
    // window scrolls, and neither move leaves row 24.
    EXPECT_EQ(afterRightDown.first, 24);
    // Row 25 is outside the window and must not be drawn into the scroll.
    EXPECT_EQ(bottom.pc.rowText(25), std::string(80, '.'));
}

TEST(PrintLine, TheBellWaitsForThePlayerAndGoesToTheConsole) {
    ScreenRun screen(console(5, 1));
    screen.run([] { print("a\x07" "b"); });
    // The bell byte goes out through standard output and takes no cell, so "a" and "b" stand side
    // by side on the screen.
    EXPECT_EQ(screen.pc.standardOutput(), "\x07");
    EXPECT_EQ(screen.pc.rowText(5).substr(0, 3), "ab.");
}

TEST(PrintLine, RedirectedOutputWritesBytesAndCountsItsOwnColumn) {
    sim::Config config = redirectedOutput(console(25, 1));
    ScreenRun screen(config);
    screen.run([] {
        TextScreen::setColor(15, 0, 0);
        // Six bytes go in and five come out, followed by the line's own return and line feed. In
        // the next text the trailing return already goes out as return plus line feed, so with the
        // closing break two line ends follow "a\tb".
        print(std::string("\x00\x10\x11\x07\x1b\x0c", 6));
        print("a\tb\r");
        print(std::string(79, 'x'));
        print(std::string(81, 'y'));
    });
    // 00h is left out, every other byte goes out unchanged; the 79 x's fit at
    // column 1, and the 81 y's start on a new line only because they do not fit.
    EXPECT_EQ(screen.pc.standardOutput(), std::string("\x10\x11\x07\x1b\x0c\r\n", 7) +
                                              "a\tb\r\n\r\n" + std::string(79, 'x') + "\r\n" +
                                              std::string(81, 'y') + "\r\n");
    // Redirected text must not reach the cells at all. Row 24 is blank nonetheless, because the
    // run starts with the cursor on row 25, below the window.
    EXPECT_EQ(screen.pc.stores().size(), 0u);
    EXPECT_EQ(screen.pc.rowText(25), std::string(80, '.'));
    EXPECT_EQ(screen.pc.rowText(24), std::string(80, ' ')) << "prepared and scrolled";
}

TEST(PrintLine, RedirectedColumnDecidesTheFit) {
    ScreenRun screen(redirectedOutput(console()));
    screen.run([] {
        TextScreen::printLine({reinterpret_cast<const uint8_t*>("a\t"), 2});
    });
    EXPECT_EQ(screen.pc.standardOutput(), "a\t\r\n");
}

TEST(SetColor, ComputesTheAttributeAndTheBorder) {
    struct Case {
        AdapterKind adapter;
        DisplayKind display;
        int16_t foreground, background, border;
        uint8_t attribute;
        std::string borderEvent;  // empty: no border call
    };
    // Foreground 31 is 15 with 16 added, and the 16 turns into the blink bit 80h, giving 8Fh.
    // Background 9 keeps its low three bits, 1, giving 1Fh with foreground 15. The 8 cut from that
    // background shows up in the border instead: 2 + 16 = 18. The VGA and the terminal get the
    // same attribute but no border call.
    const Case cases[] = {
        {AdapterKind::Cga, DisplayKind::Colour200, 15, 0, 0, 0x0F, "border 0"},
        {AdapterKind::Cga, DisplayKind::Colour200, 31, 0, 0, 0x8F, "border 0"},
        {AdapterKind::Cga, DisplayKind::Colour200, 15, 9, 2, 0x1F, "border 18"},
        {AdapterKind::Vga, DisplayKind::Analogue, 15, 9, 2, 0x1F, ""},
        {AdapterKind::Terminal, DisplayKind::Terminal, 15, 0, 0, 0x0F, ""},
    };
    for (const Case& c : cases) {
        sim::Config config = console();
        config.adapter = {c.adapter, c.display, false, 64};
        ScreenRun screen(config);
        uint8_t attribute = 0;
        screen.run([&] {
            TextScreen::setColor(c.foreground, c.background, c.border);
            attribute = TextScreen::state().attribute;
        });
        EXPECT_EQ(attribute, c.attribute);
        const auto names = screen.pc.eventNames();
        // A prefix match finds a border call with any value, so an unexpected one fails the test
        // too. The exact value is checked separately below.
        const bool bordered = std::any_of(names.begin(), names.end(), [](const std::string& n) {
            return n.rfind("border", 0) == 0;
        });
        EXPECT_EQ(bordered, !c.borderEvent.empty());
        EXPECT_TRUE(c.borderEvent.empty() || screen.pc.happened(c.borderEvent)) << c.borderEvent;
    }
}

// With this adapter 15 on 7 comes out as 0Fh, the background being dropped, while 0 on 7 gives the
// inverse 70h. The third call passes {} for both colours: they count as absent, not as 0, so the
// attribute stays 70h.
TEST(SetColor, KeepsAbsentValuesAndLimitsAMonochromeEga) {
    sim::Config config = console();
    config.adapter = {AdapterKind::Ega, DisplayKind::Monochrome, true, 256};
    config.mode = 7;
    ScreenRun screen(config);
    std::vector<uint8_t> attributes;
    screen.run([&] {
        TextScreen::setColor(15, 7, {});
        attributes.push_back(TextScreen::state().attribute);
        TextScreen::setColor(0, 7, {});
        attributes.push_back(TextScreen::state().attribute);
        TextScreen::setColor({}, {}, 3);
        attributes.push_back(TextScreen::state().attribute);
    });
    EXPECT_EQ(attributes, (std::vector<uint8_t>{0x0F, 0x70, 0x70}));
}

TEST(SetColor, ValuesOutOfRangeEndTheRunWithNoColourChanged) {
    // Each limit is passed by one: 31 for the foreground, 15 for the background and the border.
    // The value 256 would become 0 if it were cut to a byte before the check, and -1 needs a
    // signed or full-width comparison.
    const int16_t cases[][3] = {{32, 0, 0}, {15, 16, 0}, {15, 0, 16}, {-1, 0, 0}, {256, 0, 0}};
    for (const auto& c : cases) {
        sim::Config config = redirectedOutput(console(25, 1));
        ScreenRun screen(config);
        uint8_t attribute = 0;
        screen.run([&] {
            TextScreen::setColor(c[0], c[1], c[2]);
            // Reached only if setColor comes back; an illegal value must end the run inside the
            // call.
            FAIL() << "setColor returned";
        });
        // Read after the run has ended, since the body cannot go on past setColor. 07h shows that
        // no part of the rejected colours was taken over.
        attribute = TextScreen::state().attribute;
        EXPECT_EQ(attribute, 0x07);
        EXPECT_EQ(screen.pc.standardOutput(),
                  "\r\nIllegal function call in module PLIX     at address 1000:0000\r\n");
        EXPECT_EQ(screen.pc.rowText(24), std::string(80, ' ')) << "prepared before the check";
    }
}

TEST(Initialize, AcceptsTextModesItKnowsAndSetsTheModeForOthers) {
    struct Case {
        const char* name;
        AdapterKind adapter;
        DisplayKind display;
        // lastRowIndex counts from 0, so 24 means 25 rows.
        uint8_t mode, columns, lastRowIndex;
        bool modeSet;
        uint8_t windowBottom;
    };
    // When a mode is accepted, the window's last row equals the index, because the bottom row of
    // the screen is left out: index 42 means 43 rows and a window down to row 42. An index of 0 is
    // taken as 25 rows. Whether 43 or 50 rows are accepted depends on the adapter and the display
    // together, and a refused mode ends in a 25-row one.
    const Case cases[] = {
        {"80 x 25 colour", AdapterKind::Vga, DisplayKind::Analogue, 3, 80, 24, false, 24},
        {"graphics", AdapterKind::Vga, DisplayKind::Analogue, 0x12, 80, 29, true, 24},
        {"28 rows", AdapterKind::Vga, DisplayKind::Analogue, 3, 80, 27, true, 24},
        {"43 rows on EGA", AdapterKind::Ega, DisplayKind::Enhanced350, 3, 80, 42, false, 42},
        {"43 rows on a CGA display", AdapterKind::Ega, DisplayKind::Colour200, 3, 80, 42, true, 24},
        {"50 rows on VGA", AdapterKind::Vga, DisplayKind::Analogue, 3, 80, 49, false, 49},
        {"50 rows on EGA", AdapterKind::Ega, DisplayKind::Enhanced350, 3, 80, 49, true, 24},
        {"no row count", AdapterKind::Cga, DisplayKind::Colour200, 3, 80, 0, false, 24},
        {"40 columns", AdapterKind::Cga, DisplayKind::Colour200, 1, 40, 24, false, 24},
        {"terminal of 37 rows", AdapterKind::Terminal, DisplayKind::Terminal, 3, 120, 36, false, 36},
    };
    for (const Case& c : cases) {
        sim::Config config = console(5, 5);
        config.adapter = {c.adapter, c.display, false, 256};
        config.mode = c.mode;
        config.modeColumns = c.columns;
        config.lastRowIndex = c.lastRowIndex;
        // Large enough for all the cases, including 50 rows and 120 columns, as the simulated
        // screen raises a fault when cells are stored outside it.
        config.screenRows = 60;
        config.screenColumns = 120;
        ScreenRun screen(config);
        ScreenState state{};
        screen.run([&] {
            print("x");
            state = TextScreen::state();
        });
        EXPECT_EQ(state.windowBottom, c.windowBottom) << c.name;
        // The event is looked up under the mode the state reports, not the one configured, since
        // graphics mode 12h is replaced by a text mode.
        EXPECT_EQ(screen.pc.happened("set mode " + std::to_string(state.biosMode)), c.modeSet) << c.name;
        // Setting a mode sends the cursors to the top left corner, so the text starts there;
        // otherwise it starts at the configured 5, 5.
        const uint8_t row = c.modeSet ? 1 : 5, column = c.modeSet ? 1 : 5;
        EXPECT_EQ(screen.pc.cell(row, column).character, 'x') << c.name;
    }
}

TEST(Initialize, PicksTheParameterSetAndPageFromTheAdapter) {
    struct Case {
        AdapterKind adapter;
        uint8_t mode, columns, page;
        uint8_t biosMode;
        uint16_t segment;
        uint8_t pageUsed;
    };
    // A page is kept only if the adapter has it in that mode: on the CGA page 3 stands with 80
    // columns and page 7 with 40, but page 5 with 80 columns falls back to 0. The MDA's page 1
    // also becomes 0, while the VGA keeps page 5 in mode 7. Graphics modes 4 and 6 become text
    // modes 1 and 2 of the same width.
    const Case cases[] = {
        {AdapterKind::Cga, 3, 80, 3, 3, 0xB800, 3},
        {AdapterKind::Cga, 2, 80, 5, 2, 0xB800, 0},
        {AdapterKind::Cga, 0, 40, 7, 0, 0xB800, 7},
        {AdapterKind::Mda, 7, 80, 1, 7, 0xB000, 0},
        {AdapterKind::Hercules, 7, 80, 0, 7, 0xB000, 0},
        {AdapterKind::Vga, 7, 80, 5, 7, 0xB000, 5},
        {AdapterKind::Vga, 4, 40, 0, 1, 0xB800, 0},
        {AdapterKind::Vga, 6, 80, 0, 2, 0xB800, 0},
    };
    for (const Case& c : cases) {
        sim::Config config = console();
        config.adapter = {c.adapter, DisplayKind::Colour200, false, 256};
        config.mode = c.mode;
        config.modeColumns = c.columns;
        config.activePage = c.page;
        sim::Machine pc(config);
        ScreenState state{};
        // The body prints nothing, so the values come from setting up the screen, not from output.
        pc.runWith([&] { state = TextScreen::state(); });
        EXPECT_EQ(state.biosMode, c.biosMode) << int(c.mode);
        EXPECT_EQ(state.videoSegment, c.segment);
        EXPECT_EQ(state.page, c.pageUsed) << int(c.mode);
    }
}

TEST(Restore, ShowsTheCursorInItsStartShapeWhereOutputStopped) {
    struct Case {
        uint8_t shapeStart, shapeEnd;
        bool monochrome;
        std::pair<uint8_t, uint8_t> restored;
    };
    const Case cases[] = {
        {6, 7, false, {6, 7}},
        {0x20, 0x07, false, {7, 7}},
        {0x2B, 0x0C, true, {0x0B, 0x0C}},
    };
    for (const Case& c : cases) {
        sim::Config config = console(10, 1);
        if (c.monochrome) {
            config.adapter = {AdapterKind::Mda, DisplayKind::Monochrome, false, 4};
            config.mode = 7;
        }
        config.cursorShapeStart = c.shapeStart;
        config.cursorShapeEnd = c.shapeEnd;
        ScreenRun screen(config);
        bool hiddenDuringRun = false;
        screen.run([&] {
            print("abc");
            // Sampled during the run, because the cursor is visible again by the time run()
            // returns.
            hiddenDuringRun = screen.pc.cursorHidden();
        });
        EXPECT_TRUE(hiddenDuringRun);
        EXPECT_EQ(screen.pc.cursorShape(), c.restored);
        EXPECT_EQ(screen.pc.cursorPosition(), std::make_pair(uint8_t{11}, uint8_t{1}));
    }
}

TEST(Restore, PutsBackAnEquipmentByteChangedDuringTheRun) {
    struct Case {
        const char* name;
        AdapterKind adapter;
        DisplayKind display;
        std::optional<uint8_t> changedTo;
        uint8_t equipmentAtEnd;
        bool modeSetAgain;
    };
    // The simulated PC swaps in changedTo right after it has noted the starting byte. On the CGA
    // the end of the run restores 20h and sets the mode again; with no change there is no reason
    // to set it, and the VGA keeps 30h.
    const Case cases[] = {
        {"CGA, changed", AdapterKind::Cga, DisplayKind::Colour200, 0x30, 0x20, true},
        {"CGA, unchanged", AdapterKind::Cga, DisplayKind::Colour200, std::nullopt, 0x20, false},
        {"VGA, changed: left as it is", AdapterKind::Vga, DisplayKind::Analogue, 0x30, 0x30, false},
    };
    for (const Case& c : cases) {
        sim::Config config = console(10, 1);
        config.adapter = {c.adapter, c.display, false, 64};
        config.equipmentChangedTo = c.changedTo;
        ScreenRun screen(config);
        screen.run([] { print("abc"); });
        EXPECT_EQ(screen.pc.equipment(), c.equipmentAtEnd) << c.name;
        EXPECT_EQ(screen.pc.happened("set mode 3"), c.modeSetAgain) << c.name;
        // Setting the mode again clears the screen; the cursor is shown at
        // the window's top left.
        const auto cursor = c.modeSetAgain ? std::make_pair(uint8_t{1}, uint8_t{1})
                                           : std::make_pair(uint8_t{11}, uint8_t{1});
        EXPECT_EQ(screen.pc.cursorPosition(), cursor) << c.name;
        // The mode set fills the screen with blanks, which removes the printed "a" as well.
        EXPECT_EQ(screen.pc.cell(10, 1).character, c.modeSetAgain ? ' ' : 'a') << c.name;
    }
}

TEST(Restore, DoesNothingWhenTheScreenWasNeverUsed) {
    sim::Machine pc(console());
    // The body never touches TextScreen, so ending the run must not issue a cursor shape for a
    // screen that was not taken over.
    pc.runWith([] {});
    EXPECT_FALSE(pc.happened("cursor shape 6,7"));
}

}  // namespace
