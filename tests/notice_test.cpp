// Whole runs of the notice: what the screen shows, how each ending comes.
#include <gtest/gtest.h>

#include "sim_fixtures.h"

using namespace fixtures;

namespace {

// Runs the complete notice program on a simulated machine and judges it by what it leaves behind.
// A test builds a config with a start cursor and scheduled keys or given standard input, calls
// run(), and then reads the machine's cells, cursor, event log, standard output and notes. Rows
// and columns count from 1 here, so screenText turns its start column into a string offset by
// subtracting 1. The screen is filled before run(), because afterwards the fill would wipe out the
// result.
std::string screenText(const sim::Machine& pc, uint8_t row, uint8_t from, uint8_t count) {
    return pc.rowText(row).substr(from - 1, count);
}

// The box takes rows 10 to 13 and the cursor ends at the start of row 14, so no scrolling is
// needed from this start row.
TEST(NoticeRun, DrawsTheBoxAtTheCursorAndEndsOnAnOrdinaryKey) {
    sim::Config config = console(10, 1);
    config.keys = {{timeOfTick(config, 150), enterKey}};
    sim::Machine pc(config);
    // Dots in attribute 1Eh differ both from the text's 0Fh and from the spaces that a clear or
    // scroll leaves, so an untouched cell can be told from a rewritten one.
    pc.fillScreen({'.', 0x1E});

    EXPECT_EQ(pc.run(), 0);

    for (int line = 0; line < 4; ++line) {
        const auto row = static_cast<uint8_t>(10 + line);
        EXPECT_EQ(screenText(pc, row, 1, 32), boxLine(line));
        for (uint8_t column = 1; column <= 32; ++column) {
            EXPECT_EQ(pc.cell(row, column).attribute, 0x0F);
        }
        // The box covers columns 1 to 32; the 48 cells from column 33 to 80 must keep their dots.
        EXPECT_EQ(screenText(pc, row, 33, 48), std::string(48, '.')) << "row " << int(row);
    }
    EXPECT_EQ(pc.rowText(14), std::string(80, '.'));
    // Attribute 7 would come from a scroll before the colour is set, 15 from one after it.
    EXPECT_FALSE(pc.happened("scroll attribute 7"));
    EXPECT_FALSE(pc.happened("scroll attribute 15"));
    EXPECT_EQ(pc.cursorPosition(), std::make_pair(uint8_t{14}, uint8_t{1}));
    EXPECT_FALSE(pc.cursorHidden());
    EXPECT_EQ(pc.cursorShape(), std::make_pair(uint8_t{6}, uint8_t{7}));
    EXPECT_EQ(pc.standardOutput(), "");
    EXPECT_EQ(pc.keysWaiting(), 0u);
}

// The maker's line is 33 characters, one more than the box is wide, so column 33 is the cell that
// proves its last character was drawn in the text colour.
TEST(NoticeRun, SpaceShowsTheMakersLineBelowTheBoxAndEndsAtOnce) {
    sim::Config config = console(10, 1);
    config.keys = {{timeOfTick(config, 150), spaceKey}};
    sim::Machine pc(config);

    EXPECT_EQ(pc.run(), 0);

    EXPECT_EQ(screenText(pc, 14, 1, 33), makerLine);
    EXPECT_EQ(pc.cell(14, 33).attribute, 0x0F);
    EXPECT_EQ(pc.cursorPosition(), std::make_pair(uint8_t{15}, uint8_t{1}));
    EXPECT_EQ(pc.standardOutput(), "");
}

TEST(NoticeRun, StartOnTheLastRowScrollsTheWindowAndLeavesTheLastRowAlone) {
    sim::Config config = console(25, 1);
    config.keys = {{0, spaceKey}};
    sim::Machine pc(config);
    pc.fillScreen({'.', 0x1E});

    EXPECT_EQ(pc.run(), 0);

    // Four box lines and the maker's line each scrolled once more.
    for (int line = 0; line < 4; ++line) {
        EXPECT_EQ(screenText(pc, static_cast<uint8_t>(19 + line), 1, 32), boxLine(line));
    }
    EXPECT_EQ(screenText(pc, 23, 1, 33), makerLine);
    EXPECT_EQ(pc.rowText(24), std::string(80, ' '));
    EXPECT_EQ(pc.cell(24, 1).attribute, 0x0F);
    EXPECT_EQ(pc.rowText(25), std::string(80, '.'));
    EXPECT_EQ(pc.cell(25, 1).attribute, 0x1E);
    EXPECT_EQ(pc.cursorPosition(), std::make_pair(uint8_t{24}, uint8_t{1}));
    // The preparation scrolls first, in the attribute in force then.
    const auto names = pc.eventNames();
    // rfind with position 0 can match only at the start of the name, so this finds the first event
    // that begins with "scroll".
    const auto first = std::find_if(names.begin(), names.end(),
                                    [](const std::string& n) { return n.rfind("scroll", 0) == 0; });
    ASSERT_NE(first, names.end());
    EXPECT_EQ(*first, "scroll attribute 7");
}

// With output redirected the run is steered by bytes of standard input. Input that ends without a
// byte finishes the run just as 'x' does, and a space adds the maker's line.
TEST(NoticeRun, RedirectedOutputGetsTheLinesAsBytesAndTheScreenNoText) {
    struct Case {
        std::vector<uint8_t> input;
        std::string expected;
    };
    const Case cases[] = {
        {{}, redirectedBox()},
        {{' '}, redirectedBox() + makerLine + "\r\n"},
        {{'x'}, redirectedBox()},
    };
    for (const Case& c : cases) {
        sim::Machine pc(withInput(redirectedOutput(console(25, 1)), c.input));
        pc.fillScreen({'.', 0x1E});
        EXPECT_EQ(pc.run(), 0);
        EXPECT_EQ(pc.standardOutput(), c.expected);
        EXPECT_EQ(pc.stores().size(), 0u);
        // The screen is still prepared: the last-row start scrolls once.
        EXPECT_EQ(pc.rowText(24), std::string(80, ' '));
    }
    // Four lines of 32 characters and a two-byte line end make 4 * 34 = 136 bytes; the maker's
    // line adds 33 + 2, which gives 171.
    EXPECT_EQ(redirectedBox().size(), 136u);
    EXPECT_EQ((redirectedBox() + makerLine + "\r\n").size(), 171u);
}

TEST(NoticeRun, EveryKeyButSpaceEndsTheLoopAfterThatPassAndOnlyOneKeyIsRead) {
    // A key is a word with the character in the low byte. Up is given with low byte 00h and with
    // E0h, so both forms of an extended key are covered.
    const uint16_t endingKeys[] = {enterKey, letterX, ctrlC, f1Key, 0x4800 /* Up */,
                                   0x48E0 /* grey Up */, 0x011B /* Escape */};
    for (uint16_t key : endingKeys) {
        sim::Config config = console();
        config.keys = {{timeOfTick(config, 50), key}, {timeOfTick(config, 60), letterX}};
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), 0) << std::hex << key;
        EXPECT_EQ(pc.standardOutput(), "");
        EXPECT_EQ(pc.keyboardBufferSize(), 1u) << "the second key stays unread";
        // The key comes at tick 50, in the middle of the tune. The same count of seven for each
        // key shows that the pass is neither cut short nor followed by another.
        EXPECT_EQ(pc.notesHeard().size(), 7u) << std::hex << key;
    }
}

TEST(NoticeRun, KeysThatPollDropsDoNotEndTheLoop) {
    const uint16_t droppedKeys[] = {ctrlBreak, altEscape, 0x00FD /* FDh on the keypad */};
    for (uint16_t key : droppedKeys) {
        sim::Config config = console();
        // The dropped key is there from the start, so the Enter at tick 200 is what has to end the
        // run.
        config.keys = {{0, key}, {timeOfTick(config, 200), enterKey}};
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), 0);
        EXPECT_GT(pc.notesHeard().size(), 6u) << std::hex << key;
    }
}

}  // namespace
