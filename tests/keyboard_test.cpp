// What a poll makes of keyboard entries and of redirected standard input.
#include <gtest/gtest.h>

#include "keyboard/key_poller.h"
#include "sim_fixtures.h"

using namespace fixtures;

namespace {

struct EntryCase {
    uint16_t entry;
    bool enhanced;
    EntryMeaning meaning;
    KeyString key;
};

TEST(KeyEntries, AreReturnedDroppedOrSkippedByTheirCodes) {
    const EntryCase cases[] = {
        {0x1C0D, false, EntryMeaning::Key, KeyString::character(0x0D)},   // Enter
        {0xE00D, true, EntryMeaning::Key, KeyString::character(0x0D)},    // keypad Enter
        {0x2E03, false, EntryMeaning::Key, KeyString::character(0x03)},   // Ctrl+C
        {0x011B, false, EntryMeaning::Key, KeyString::character(0x1B)},   // Escape
        {0x0000, true, EntryMeaning::BreakEntry, {}},                     // Ctrl+Break
        {0x00FD, false, EntryMeaning::Dropped, {}},                       // character FDh
        {0x3B00, false, EntryMeaning::Key, KeyString::extended(0x3B)},    // F1
        {0x8600, true, EntryMeaning::Key, KeyString::extended(0x86)},     // F12
        {0x48E0, true, EntryMeaning::Key, KeyString::extended(0x48)},     // grey Up
        {0x48F0, true, EntryMeaning::Key, KeyString::extended(0x48)},
        {0x0100, true, EntryMeaning::Dropped, {}},                        // Alt+Esc
        {0x1C00, true, EntryMeaning::Dropped, {}},                        // Alt+Enter
        {0x8D00, true, EntryMeaning::Dropped, {}},                        // Ctrl+Up
        {0x00E0, true, EntryMeaning::Dropped, {}},                        // E0h on the keypad
        {0x00E0, false, EntryMeaning::Key, KeyString::character(0xE0)},
        {0x00F0, false, EntryMeaning::Key, KeyString::character(0xF0)},
        {0x48E0, false, EntryMeaning::Key, KeyString::character(0xE0)},
        {0xFD00, false, EntryMeaning::Key, KeyString::character(0x80)},
        {0xFE00, false, EntryMeaning::Key, KeyString::character(0xFE)},
        {0xFFE0, true, EntryMeaning::Key, KeyString::character(0xFF)},
        {0x0080, false, EntryMeaning::Key, KeyString::character(0x80)},
        {0x00FF, true, EntryMeaning::Key, KeyString::character(0xFF)},
    };
    for (const EntryCase& c : cases) {
        const InterpretedEntry result = interpretEntry(c.entry, c.enhanced);
        EXPECT_EQ(result.meaning, c.meaning) << std::hex << c.entry;
        EXPECT_EQ(result.key, c.key) << std::hex << c.entry;
    }
}

TEST(KeyEntries, AcceptedExtendedScanCodesAreExactlyThePcSet) {
    std::string accepted;
    for (int scan = 0; scan < 256; ++scan) {
        accepted += isAcceptedExtendedKey(static_cast<uint8_t>(scan)) ? '1' : '.';
    }
    std::string expected(256, '.');
    const auto accept = [&](int from, int to) {
        for (int s = from; s <= to; ++s) expected[size_t(s)] = '1';
    };
    accept(0x03, 0x03);
    accept(0x0F, 0x19);
    accept(0x1E, 0x26);
    accept(0x2C, 0x32);
    accept(0x3B, 0x44);
    accept(0x47, 0x49);
    accept(0x4B, 0x4B);
    accept(0x4D, 0x4D);
    accept(0x4F, 0x8C);
    EXPECT_EQ(accepted, expected);
}

// Whole runs: the first poll result decides how the run ends.
TEST(Polling, SkipsBreakEntriesButStopsAtADroppedEntry) {
    struct Case {
        std::vector<uint16_t> typedAhead;
        size_t notes;  // heard before the end
    };
    const Case cases[] = {
        {{ctrlBreak, letterX}, 1},   // one poll gets x
        {{altEscape, letterX}, 4},   // the first poll is empty, the second gets x
        {{0x00FD, letterX}, 4},
        {{ctrlBreak, ctrlBreak, spaceKey}, 0},
    };
    for (const Case& c : cases) {
        sim::Config config = console();
        for (uint16_t key : c.typedAhead) config.keys.push_back({0, key});
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), 0);
        EXPECT_EQ(pc.notesHeard().size(), c.notes) << std::hex << c.typedAhead[0];
        EXPECT_EQ(pc.keyboardBufferSize(), 0u);
    }
}

// The machine probe decides whether E0h is an extended-key prefix: a lone
// E0h entry (from the keypad) is then dropped and the run goes on to the x.
TEST(Polling, TheMachineProbeDecidesTheEnhancedKeyboard) {
    struct Case {
        uint8_t modelByte, keyboardFlags;
        bool enhanced;
    };
    const Case cases[] = {
        {0xFC, 0x10, true},  {0xF8, 0x10, true},  {0xFE, 0x10, true},
        {0xFC, 0x00, false}, {0xFD, 0x10, false}, {0xFF, 0x10, false},
    };
    for (const Case& c : cases) {
        sim::Config config = console();
        config.modelByte = c.modelByte;
        config.keyboardFlags = c.keyboardFlags;
        config.keys = {{0, 0x00E0}, {0, letterX}};
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), 0);
        EXPECT_EQ(pc.notesHeard().size(), c.enhanced ? 4u : 1u) << std::hex << int(c.modelByte);
    }
}

TEST(Polling, RedirectedInputGivesOneByteAPollAndItsEndEndsTheRun) {
    struct Case {
        std::vector<uint8_t> input;
        size_t notes;
        size_t bytesRead;
        std::string output;
    };
    const std::string box = redirectedBox();
    const Case cases[] = {
        {{}, 0, 0, ""},
        {{' '}, 0, 1, "maker"},
        {{0x00}, 1, 1, ""},
        {{0xFD, 'x'}, 1, 1, ""},
        {{0xFE}, 1, 1, ""},
    };
    for (const Case& c : cases) {
        sim::Config config = withInput(console(), c.input);
        config.keys = {{0, spaceKey}};  // the keyboard is not consulted
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), 0);
        EXPECT_EQ(pc.notesHeard().size(), c.notes);
        EXPECT_EQ(pc.standardInputRead(), c.bytesRead);
        EXPECT_EQ(pc.keyboardBufferSize(), 1u);
        EXPECT_EQ(pc.rowText(14).substr(0, 33) == makerLine, c.output == "maker");
        EXPECT_EQ(pc.standardOutput(), "");
    }
}

TEST(Polling, AFailedReadOfStandardInputIsADeviceError) {
    sim::Config config = redirectedOutput(withInput(console(), {}));
    config.standardInputFails = true;
    sim::Machine pc(config);
    EXPECT_EQ(pc.run(), 57);
    EXPECT_EQ(pc.standardOutput(),
              redirectedBox() + "\r\nDevice I/O error in module PLIX     at address 1000:0057\r\n");
}

}  // namespace
