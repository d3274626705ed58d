/*
 * Checks the exact bytes that cell writes, scrolls and cursor moves send to a terminal, without
 * needing a terminal. A writer sends its output to a sink that records it, and the tests compare
 * the recorded text or search it for sequences. Writer and test also share a record of changes,
 * through which a test can tell the writer that the cursor's position is lost. The last tests
 * cover the choices made before any drawing: the style taken from the environment, and the layout
 * taken from the window size and cursor report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/linux/console.h"
#include "platform/linux/screen_writer.h"
#include "platform/linux/sgr.h"
#include "platform/linux/terminal_style.h"

namespace {

using platform::display::Cell;
using namespace platform::linux_host;

// Keeps every write as a separate entry, so that tests can check how output is divided into writes
// as well as what it says.
class RecordingSink : public ByteSink {
public:
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::string all() const {
        std::string joined;
        for (const auto& part : writes) {
            joined += part;
        }
        return joined;
    }
    std::vector<std::string> writes;
};

// Each char is taken as a byte of the PC character set, so box characters such as \xDA can be
// given directly.
std::vector<Cell> cells(std::string_view text, uint8_t attribute) {
    std::vector<Cell> result;
    for (char c : text) {
        result.push_back({static_cast<uint8_t>(c), attribute});
    }
    return result;
}

// The flags stand in the order sequences, colour, UTF-8.
constexpr ScreenStyle kFull = {true, true, true};
// Columns come first, then rows, then the terminal row on which row 0 lies.
constexpr ScreenGeometry k80x25 = {80, 25, 0};

// The writer is built with the sink and the changes and is declared after them. Members are built
// in order of declaration, so both exist by the time it needs them.
struct Screen {
    explicit Screen(ScreenStyle style = kFull, ScreenLayout layout = ScreenLayout::Addressed,
                    ScreenGeometry geometry = k80x25, uint8_t cursorRow = 24)
        : writer(sink, style, layout, geometry, cursorRow, changes) {}
    void store(uint8_t row, uint8_t column, std::string_view text, uint8_t attribute = 0x0F) {
        const auto run = cells(text, attribute);
        writer.storeCells(row, column, run.data(), static_cast<uint8_t>(run.size()));
    }
    RecordingSink sink;
    ScreenChanges changes;
    ScreenWriter writer;
};

// The low four bits choose the text colour, the next three the background, and the top bit
// blinking. PC and terminal number blue and red the other way round: in 0x4E, background 4 is red
// and becomes 41, and text 0x0E is bright yellow and becomes 93.
TEST(Sgr, PcColoursBecomeTheTerminalsSixteen) {
    EXPECT_EQ(sgr::forAttribute(0x07).view(), "\x1b[0;37;40m");
    EXPECT_EQ(sgr::forAttribute(0x0F).view(), "\x1b[0;97;40m");
    EXPECT_EQ(sgr::forAttribute(0x1F).view(), "\x1b[0;97;44m");
    EXPECT_EQ(sgr::forAttribute(0x4E).view(), "\x1b[0;93;41m");
    EXPECT_EQ(sgr::forAttribute(0x70).view(), "\x1b[0;30;47m");
    EXPECT_EQ(sgr::forAttribute(0x8F).view(), "\x1b[0;5;97;40m");
    EXPECT_EQ(sgr::forAttribute(0x31).view(), "\x1b[0;34;46m");
}

TEST(ScreenWriter, StoresCellsAtTheirPlaceInOneWrite) {
    Screen screen;
    screen.store(9, 0, "ab");
    ASSERT_EQ(screen.sink.writes.size(), 1U);
    EXPECT_EQ(screen.sink.writes[0], "\x1b[10;1H\x1b[0;97;40mab\x1b[0m");
    EXPECT_FALSE(screen.changes.renditionSet);

    screen.store(10, 2, "c", 0x8F);
    EXPECT_EQ(screen.sink.writes[1], "\x1b[11;3H\x1b[0;5;97;40mc\x1b[0m");
}

TEST(ScreenWriter, DrawsTheBoxInUtf8OrInAsciiStandIns) {
    // PC box characters: a corner, 28 horizontal lines and a corner, after two blanks.
    const std::string top = "  \xDA" + std::string(28, '\xC4') + "\xBF";
    Screen utf8;
    utf8.store(0, 0, top);
    std::string expected = "  \u250C";
    for (int i = 0; i < 28; ++i) {
        expected += "\u2500";
    }
    expected += "\u2510";
    EXPECT_NE(utf8.sink.all().find(expected), std::string::npos);

    Screen ascii({true, true, false});
    ascii.store(0, 0, top);
    EXPECT_NE(ascii.sink.all().find("  +" + std::string(28, '-') + "+"), std::string::npos);
}

TEST(ScreenWriter, WritesNoColourWithoutColourAndNoSequenceAtAllOnADumbTerminal) {
    Screen plainColour({true, false, true});
    plainColour.store(3, 0, "box");
    plainColour.writer.scrollUp(1, 0, 23, 0x0F, 23, 0);
    EXPECT_EQ(plainColour.sink.all().find("\x1b[0;"), std::string::npos);
    // The text "box" has no m, so an m anywhere in the output would be the end of a colour
    // sequence.
    EXPECT_EQ(plainColour.sink.all().find("m"), std::string::npos);

    Screen dumb({false, false, false}, ScreenLayout::Plain, k80x25, 23);
    dumb.writer.scrollUp(1, 0, 23, 0x07, 23, 0);
    dumb.store(23, 0, "\xDA\xC4\xBF");
    dumb.writer.scrollUp(1, 0, 23, 0x0F, 23, 0);
    dumb.writer.placeCursor(23, 0);
    EXPECT_EQ(dumb.sink.all(), "\r\n+-+\r\n");
}

TEST(ScreenWriter, LeavesCellsBeyondTheLastColumnUnwritten) {
    Screen screen(kFull, ScreenLayout::Addressed, {10, 25, 0});
    // With 10 columns, a and b fill columns 8 and 9, while c and d have no place. Left to the
    // terminal, they could wrap onto the next line.
    screen.store(0, 8, "abcd");
    EXPECT_NE(screen.sink.all().find("ab\x1b[0m"), std::string::npos);
    EXPECT_EQ(screen.sink.all().find('c'), std::string::npos);
}

TEST(ScreenWriter, ScrollsOnlyTheWindowThroughAScrollRegionAndReturnsTheCursor) {
    Screen screen;
    screen.writer.scrollUp(1, 0, 23, 0x07, 23, 4);
    const std::string out = screen.sink.all();
    // The region ends above the last row, which nothing writes.
    EXPECT_EQ(out, "\x1b[1;24r\x1b[24;1H\n\x1b[r\x1b[24;5H");
    EXPECT_EQ(out.find("\x1b[25;"), std::string::npos);
    EXPECT_FALSE(screen.changes.scrollRegionSet);
}

// Follows the rendition through what was written: the cells shown with a
// colour in force, and the line feeds made with one in force (each brings in
// a row filled with that colour across the width).
struct Rendition {
    int colouredCells = 0;
    int colouredLineFeeds = 0;
};

// Any sequence ending in m other than the plain reset switches colour on, and the reset switches
// it off. Other sequences change nothing, and carriage returns are not counted as cells.
Rendition renditionOf(std::string_view out) {
    Rendition seen;
    bool coloured = false;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b') {
            // A CSI sequence ends at its first byte from 40h to 7Eh.
            size_t final = i + 2;
            while (final < out.size() && (out[final] < 0x40 || out[final] > 0x7E)) {
                ++final;
            }
            const std::string_view sequence = out.substr(i, final - i + 1);
            if (sequence.ends_with('m')) {
                coloured = sequence != sgr::kReset;
            }
            i = final;
        } else if (out[i] == '\n') {
            seen.colouredLineFeeds += coloured ? 1 : 0;
        } else if (out[i] != '\r' && coloured) {
            ++seen.colouredCells;
        }
    }
    return seen;
}

TEST(ScreenWriter, ShowsColourOnTheCellsWrittenOnlyNotOnTheRowsAScrollBringsIn) {
    // The box's last lines on the window's bottom row, each followed by the
    // scroll of its line break.
    Screen screen;
    for (const char* line : {"  +--+", "  |ab|", "  +--+"}) {
        screen.store(23, 0, line);
        screen.writer.scrollUp(1, 0, 23, 0x0F, 23, 0);
    }
    const std::string out = screen.sink.all();
    const Rendition seen = renditionOf(out);
    // Three lines of six cells each, the two leading blanks included.
    EXPECT_EQ(seen.colouredCells, 18);
    EXPECT_EQ(seen.colouredLineFeeds, 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
}

TEST(ScreenWriter, ClearingFillsEveryRowOfTheWindow) {
    Screen screen(kFull, ScreenLayout::Addressed, {4, 5, 0});
    // Scrolling by 0 lines clears the window instead: 4 rows of 4 columns make the 16 blanks
    // counted below, in the colours of 0x1F.
    screen.writer.scrollUp(0, 0, 3, 0x1F, 0, 0);
    const std::string out = screen.sink.all();
    EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 16);
    EXPECT_NE(out.find("\x1b[0;97;44m"), std::string::npos);
    for (int row = 1; row <= 4; ++row) {
        EXPECT_NE(out.find("\x1b[" + std::to_string(row) + ";1H"), std::string::npos) << row;
    }
    // The fifth row lies outside the window and must not be touched, and clearing needs no scroll
    // region.
    EXPECT_EQ(out.find("\x1b[5;1H"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[1;4r"), std::string::npos);
}

TEST(ScreenWriter, CountsRowsFromTheFirstRowOfATallTerminal) {
    Screen screen(kFull, ScreenLayout::Addressed, {80, 255, 45});
    screen.store(0, 0, "x");
    screen.writer.scrollUp(1, 0, 253, 0x07, 253, 0);
    const std::string out = screen.sink.all();
    EXPECT_NE(out.find("\x1b[46;1H"), std::string::npos);
    EXPECT_NE(out.find("\x1b[46;299r"), std::string::npos);
}

TEST(ScreenWriter, PlainLinesAppendRewriteAndBreak) {
    Screen screen({true, false, false}, ScreenLayout::Plain, k80x25, 23);
    screen.store(23, 0, "ab");
    screen.store(23, 2, "cd");
    // Cells that continue the line are simply appended, with no sequences even though the style
    // allows them.
    EXPECT_EQ(screen.sink.all(), "abcd");
    screen.store(23, 1, "X");
    // A plain line can only go back to its start, so changing column 1 means a carriage return and
    // the whole remembered line again.
    EXPECT_EQ(screen.sink.writes.back(), "\raXcd");
    screen.store(23, 6, "e");
    // The line is four cells long, so columns 4 and 5 are filled with blanks before the e in
    // column 6.
    EXPECT_EQ(screen.sink.writes.back(), "  e");
    screen.writer.scrollUp(1, 0, 23, 0x07, 23, 0);
    screen.store(23, 0, "f");
    // The break also clears the remembered line, so f starts at column 0 with nothing repeated.
    EXPECT_TRUE(screen.sink.all().ends_with("\r\nf"));
}

TEST(ScreenWriter, PlainLinesBreakForEveryRowFurtherDown) {
    Screen screen({true, false, false}, ScreenLayout::Plain, k80x25, 5);
    screen.store(5, 0, "ab");
    screen.writer.placeCursor(7, 0);
    screen.store(7, 0, "cd");
    // A row further up is written on the line.
    screen.store(6, 0, "e");
    // Going from row 5 to row 7 takes two breaks. Row 6 can no longer be reached, so its e
    // replaces the c on the current line, which is written again as "ed".
    EXPECT_EQ(screen.sink.all(), "ab\r\n\r\ncd\red");
}

TEST(ScreenWriter, GoesOnInPlainLinesOnceThePositionIsLost) {
    Screen screen({true, false, true});
    screen.store(5, 0, "ab");
    screen.writer.placeCursor(6, 0);
    // Continued after a stop, on a line of its own below what the shell wrote.
    screen.changes.positionLost = true;
    screen.store(6, 0, "cd");
    screen.writer.placeCursor(7, 0);
    // Neither write holds an escape sequence any more. The first two entries, made before the
    // loss, are left out of the check.
    EXPECT_EQ(screen.sink.writes[2], "cd");
    EXPECT_EQ(screen.sink.writes[3], "\r\n");
}

TEST(TerminalStyle, FollowsTermNoColorAndTheLocale) {
    struct Case {
        TerminalEnvironment environment;
        bool sequences;
        bool colour;
        bool utf8Glyphs;
        bool utf8Input;
    };
    // The environment lists TERM, NO_COLOR, LC_ALL, LC_CTYPE and LANG. The first locale variable
    // that is set and not empty decides, so LC_ALL "C" overrules the UTF-8 of the others, while an
    // empty LC_ALL gives way to LC_CTYPE. An empty NO_COLOR likewise counts as unset. The encoding
    // may be spelt "utf8" or be followed by a modifier such as "@euro".
    const Case cases[] = {
        {{"xterm-256color", nullptr, nullptr, nullptr, "en_US.UTF-8"}, true, true, true, true},
        {{"xterm", "", nullptr, nullptr, "C.utf8"}, true, true, true, true},
        {{"xterm", "1", nullptr, nullptr, "C.UTF-8"}, true, false, true, true},
        {{"dumb", nullptr, nullptr, nullptr, "en_US.UTF-8"}, false, false, false, true},
        {{nullptr, nullptr, nullptr, nullptr, "en_US.UTF-8"}, false, false, false, true},
        {{"", nullptr, nullptr, nullptr, nullptr}, false, false, false, false},
        {{"linux", nullptr, nullptr, nullptr, nullptr}, true, true, false, false},
        {{"xterm", nullptr, "C", "en_US.UTF-8", "en_US.UTF-8"}, true, true, false, false},
        {{"xterm", nullptr, "", "UTF-8", "C"}, true, true, true, true},
        {{"xterm", nullptr, nullptr, nullptr, "de_DE.ISO-8859-1"}, true, true, false, false},
        {{"xterm", nullptr, nullptr, nullptr, "de_DE.UTF-8@euro"}, true, true, true, true},
        {{"xterm", nullptr, nullptr, nullptr, "en_US.UTF-16"}, true, true, false, false},
    };
    for (const Case& c : cases) {
        const TerminalStyle style = styleFor(c.environment);
        // Unset variables are null pointers, from which a std::string must not be built.
        const std::string name = std::string(c.environment.term ? c.environment.term : "(unset)") + " " +
                                 (c.environment.lang ? c.environment.lang : "(unset)");
        EXPECT_EQ(style.screen.sequences, c.sequences) << name;
        EXPECT_EQ(style.screen.colour, c.colour) << name;
        EXPECT_EQ(style.screen.utf8, c.utf8Glyphs) << name;
        EXPECT_EQ(style.utf8Input, c.utf8Input) << name;
    }
}

TEST(ConsoleLayout, AddressedWithAPositionPlainOnTheLastRowWithout) {
    const ConsoleLayout addressed = layoutFor({25, 80, 0, 0}, CursorPosition{12, 1});
    EXPECT_EQ(addressed.layout, ScreenLayout::Addressed);
    EXPECT_EQ(addressed.geometry.columns, 80);
    EXPECT_EQ(addressed.geometry.rows, 25);
    EXPECT_EQ(addressed.cursorRow, 11);
    EXPECT_EQ(addressed.cursorColumn, 0);

    // Without a report the cursor is taken to be on the last row, here 40 - 1 = 39.
    const ConsoleLayout plain = layoutFor({40, 132, 0, 0}, std::nullopt);
    EXPECT_EQ(plain.layout, ScreenLayout::Plain);
    EXPECT_EQ(plain.geometry.columns, 132);
    EXPECT_EQ(plain.cursorRow, 39);
    EXPECT_EQ(plain.cursorColumn, 0);

    // A size of zero means the terminal didn't tell it. The layout falls back to 80 by 25 and
    // plain lines, even though a position was reported.
    const ConsoleLayout unknownSize = layoutFor({0, 0, 0, 0}, CursorPosition{3, 3});
    EXPECT_EQ(unknownSize.layout, ScreenLayout::Plain);
    EXPECT_EQ(unknownSize.geometry.columns, 80);
    EXPECT_EQ(unknownSize.geometry.rows, 25);

    // A single row gives plain lines too, despite a known position.
    const ConsoleLayout oneRow = layoutFor({1, 80, 0, 0}, CursorPosition{1, 1});
    EXPECT_EQ(oneRow.layout, ScreenLayout::Plain);
}

TEST(ConsoleLayout, KeepsAReportBeyondTheSizeOnTheScreen) {
    const ConsoleLayout layout = layoutFor({25, 80, 0, 0}, CursorPosition{40, 200});
    EXPECT_EQ(layout.cursorRow, 24);
    EXPECT_EQ(layout.cursorColumn, 79);
}

TEST(ConsoleLayout, ShowsTheLowestRowsOfATallTerminalOrStartsAtTheCursor) {
    const ConsoleLayout low = layoutFor({300, 400, 0, 0}, CursorPosition{290, 1});
    EXPECT_EQ(low.geometry.rows, 255);
    EXPECT_EQ(low.geometry.columns, 255);
    EXPECT_EQ(low.geometry.firstRow, 45);
    EXPECT_EQ(low.cursorRow, 289 - 45);

    // The cursor is on row 9, above where the lowest 255 rows would start, so the screen starts at
    // the cursor's row instead and the cursor becomes row 0.
    const ConsoleLayout high = layoutFor({300, 80, 0, 0}, CursorPosition{10, 1});
    EXPECT_EQ(high.geometry.firstRow, 9);
    EXPECT_EQ(high.cursorRow, 0);
}

}  // namespace
