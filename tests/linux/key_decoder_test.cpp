/*
 * Checks how terminal input bytes become PC keystrokes and cursor reports. The decode helpers feed
 * a decoder byte by byte, signal a pause after each piece, and gather what comes out through
 * collect. Tables of single sequences, grouped by terminal family, run through one parameterized
 * test. The separate tests cover what depends on context: bytes to be dropped, sequences cut
 * short, the pending state, and cursor reports, which count as such only after expectCursorReport.
 * Where a piece ends matters, because the pause decides sequences that could still grow longer.
 */
#include "platform/linux/key_decoder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

using platform::keystrokes::KeyEntry;
using platform::linux_host::DecodedInput;
using platform::linux_host::KeyDecoder;

// Keys and reports go into separate lists, so each keeps its own order but the order between a key
// and a report is not recorded.
struct Decoded {
    std::vector<KeyEntry> keys;
    std::vector<std::pair<uint16_t, uint16_t>> reports;
};

// Results of any other kind leave no trace, so a dropped sequence shows up as the absence of keys.
void collect(const DecodedInput& input, Decoded& decoded) {
    if (input.kind == DecodedInput::Kind::Key) {
        decoded.keys.push_back(input.key);
    } else if (input.kind == DecodedInput::Kind::CursorReport) {
        decoded.reports.emplace_back(input.row, input.column);
    }
}

// Each piece arrives on its own, followed by a pause.
Decoded decode(KeyDecoder& decoder, std::initializer_list<std::string_view> pieces) {
    Decoded decoded;
    for (std::string_view piece : pieces) {
        // The cast matters for bytes from 80h up, which are negative where char is signed.
        for (char byte : piece) {
            collect(decoder.feed(static_cast<uint8_t>(byte)), decoded);
        }
        // The pause can itself produce a key: a lone Escape, or ESC [ as Alt+[, is decided here
        // and not by feed.
        collect(decoder.timeOut(), decoded);
        // Holds for each piece: after a pause nothing may be left half read, or it would swallow
        // the start of the next piece.
        EXPECT_FALSE(decoder.pending());
    }
    return decoded;
}

// Uses a fresh decoder, so nothing carries over between calls. Tests that must first call
// expectCursorReport use the overload above with their own decoder.
Decoded decode(std::initializer_list<std::string_view> pieces, bool utf8Input = true) {
    KeyDecoder decoder(utf8Input);
    return decode(decoder, pieces);
}

// bytes is a view and does not own its text; the cases below point it at string literals, which
// live for the whole program.
struct KeyCase {
    const char* name;
    std::string_view bytes;
    std::vector<KeyEntry> keys;
};

// GoogleTest finds this by its name and the argument's namespace, and shows the case name instead
// of a dump of the struct.
void PrintTo(const KeyCase& keyCase, std::ostream* os) {
    *os << keyCase.name;
}

class KeySequences : public testing::TestWithParam<KeyCase> {};

// The whole sequence goes in as one piece, so the one pause comes after its last byte.
TEST_P(KeySequences, DecodeToThePcKeystroke) {
    EXPECT_EQ(decode({GetParam().bytes}).keys, GetParam().keys);
}

// A key entry holds the scan code in the high byte and the character in the low one: "a" is 1Eh
// with 61h, and "A" has the same scan code with 41h. The NUL case gives its length explicitly,
// because a view made from a plain literal would stop at the NUL and be empty.
INSTANTIATE_TEST_SUITE_P(
    Bytes, KeySequences,
    testing::Values(
        KeyCase{"letter", "a", {0x1E61}}, KeyCase{"capital", "A", {0x1E41}}, KeyCase{"digit", "1", {0x0231}},
        KeyCase{"space", " ", {0x3920}}, KeyCase{"enter", "\r", {0x1C0D}}, KeyCase{"tab", "\t", {0x0F09}},
        KeyCase{"backspace_del", "\x7f", {0x0E08}}, KeyCase{"backspace_bs", "\b", {0x0E08}},
        KeyCase{"ctrl_c", "\x03", {0x2E03}}, KeyCase{"ctrl_z", "\x1a", {0x2C1A}},
        KeyCase{"ctrl_space_nul", std::string_view("\0", 1), {0x0300}},
        KeyCase{"typed_in_order", "x\r", {0x2D78, 0x1C0D}}));

// Alt combinations keep the scan code and have a zero character: Alt+A is 1E00 where "a" is 1E61.
// Literals such as "\x1b" "a" are split because a hex escape takes in as many hex digits as
// follow, so "\x1ba" would not be ESC and "a".
INSTANTIATE_TEST_SUITE_P(
    EscapeAndAlt, KeySequences,
    testing::Values(KeyCase{"lone_escape", "\x1b", {0x011B}},
                    KeyCase{"escape_twice", "\x1b\x1b", {0x011B, 0x011B}},
                    KeyCase{"alt_letter", "\x1b" "a", {0x1E00}},
                    KeyCase{"alt_shift_letter", "\x1bZ", {0x2C00}},
                    KeyCase{"alt_1", "\x1b" "1", {0x7800}}, KeyCase{"alt_0", "\x1b" "0", {0x8100}},
                    KeyCase{"alt_minus", "\x1b-", {0x8200}}, KeyCase{"alt_equals", "\x1b=", {0x8300}},
                    KeyCase{"alt_enter", "\x1b\r", {0x1C00}}, KeyCase{"alt_tab", "\x1b\t", {0xA500}},
                    KeyCase{"alt_backspace", "\x1b\x7f", {0x0E00}},
                    KeyCase{"alt_bracket_before_pause", "\x1b[", {0x1A00}},
                    KeyCase{"alt_o_before_pause", "\x1bO", {0x1800}}));

// xterm's modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4 and Meta 8. So 5 is Ctrl; 6 is
// Ctrl+Shift and gives the Ctrl key; 7 is Ctrl+Alt and gives the Alt key; 9 is Meta, treated as
// Alt.
INSTANTIATE_TEST_SUITE_P(
    Xterm, KeySequences,
    testing::Values(
        KeyCase{"up", "\x1b[A", {0x4800}}, KeyCase{"down", "\x1b[B", {0x5000}},
        KeyCase{"right", "\x1b[C", {0x4D00}}, KeyCase{"left", "\x1b[D", {0x4B00}},
        KeyCase{"home", "\x1b[H", {0x4700}}, KeyCase{"end", "\x1b[F", {0x4F00}},
        KeyCase{"up_application", "\x1bOA", {0x4800}}, KeyCase{"end_application", "\x1bOF", {0x4F00}},
        KeyCase{"f1", "\x1bOP", {0x3B00}}, KeyCase{"f4", "\x1bOS", {0x3E00}},
        KeyCase{"f5", "\x1b[15~", {0x3F00}}, KeyCase{"f6", "\x1b[17~", {0x4000}},
        KeyCase{"f10", "\x1b[21~", {0x4400}}, KeyCase{"f11", "\x1b[23~", {0x8500}},
        KeyCase{"f12", "\x1b[24~", {0x8600}}, KeyCase{"insert", "\x1b[2~", {0x5200}},
        KeyCase{"delete", "\x1b[3~", {0x5300}}, KeyCase{"page_up", "\x1b[5~", {0x4900}},
        KeyCase{"page_down", "\x1b[6~", {0x5100}}, KeyCase{"shift_tab", "\x1b[Z", {0x0F00}},
        KeyCase{"shift_f1", "\x1b[1;2P", {0x5400}}, KeyCase{"shift_f1_old", "\x1bO2P", {0x5400}},
        KeyCase{"alt_f1", "\x1b[1;3P", {0x6800}}, KeyCase{"ctrl_f1", "\x1b[1;5P", {0x5E00}},
        KeyCase{"meta_f1_as_alt", "\x1b[1;9P", {0x6800}},
        KeyCase{"ctrl_alt_f1_alt_wins", "\x1b[1;7P", {0x6800}},
        KeyCase{"shift_f5", "\x1b[15;2~", {0x5800}}, KeyCase{"ctrl_f10", "\x1b[21;5~", {0x6700}},
        KeyCase{"shift_f11", "\x1b[23;2~", {0x8700}}, KeyCase{"ctrl_f12", "\x1b[24;5~", {0x8A00}},
        KeyCase{"alt_f12", "\x1b[24;3~", {0x8C00}}, KeyCase{"ctrl_left", "\x1b[1;5D", {0x7300}},
        KeyCase{"ctrl_right", "\x1b[1;5C", {0x7400}}, KeyCase{"ctrl_shift_left", "\x1b[1;6D", {0x7300}},
        KeyCase{"shift_up_is_up", "\x1b[1;2A", {0x4800}}, KeyCase{"alt_up", "\x1b[1;3A", {0x9800}},
        KeyCase{"ctrl_home", "\x1b[1;5H", {0x7700}}, KeyCase{"ctrl_end", "\x1b[1;5F", {0x7500}},
        KeyCase{"ctrl_page_up", "\x1b[5;5~", {0x8400}}, KeyCase{"ctrl_page_down", "\x1b[6;5~", {0x7600}},
        KeyCase{"ctrl_shift_tab", "\x1b[1;5Z", {0x9400}}));

// The second bracket changes the meaning: ESC [ [ A is F1, while ESC [ A is the up arrow. Function
// keys past F12 stand for shifted ones, so F13 gives Shift+F3 and F20 gives Shift+F10.
INSTANTIATE_TEST_SUITE_P(
    Vt220AndLinuxConsole, KeySequences,
    testing::Values(KeyCase{"home", "\x1b[1~", {0x4700}}, KeyCase{"end", "\x1b[4~", {0x4F00}},
                    KeyCase{"f1", "\x1b[[A", {0x3B00}}, KeyCase{"f5", "\x1b[[E", {0x3F00}},
                    KeyCase{"shift_f3_as_f13", "\x1b[25~", {0x5600}},
                    KeyCase{"shift_f10_as_f20", "\x1b[34~", {0x5D00}}));

// Here the final byte carries the modifier: $ for Shift, ^ for Ctrl, @ for both, with Ctrl
// winning. Alt sent as an extra Escape is not merged: ESC ESC [ A gives Escape and then the up
// arrow.
INSTANTIATE_TEST_SUITE_P(
    Rxvt, KeySequences,
    testing::Values(KeyCase{"f1", "\x1b[11~", {0x3B00}}, KeyCase{"f4", "\x1b[14~", {0x3E00}},
                    KeyCase{"home", "\x1b[7~", {0x4700}}, KeyCase{"end", "\x1b[8~", {0x4F00}},
                    KeyCase{"shift_up", "\x1b[a", {0x4800}}, KeyCase{"ctrl_left", "\x1bOd", {0x7300}},
                    KeyCase{"ctrl_right", "\x1bOc", {0x7400}}, KeyCase{"shift_insert", "\x1b[2$", {0x5200}},
                    KeyCase{"ctrl_home", "\x1b[7^", {0x7700}}, KeyCase{"ctrl_f1", "\x1b[11^", {0x5E00}},
                    KeyCase{"shift_f11", "\x1b[23$", {0x8700}}, KeyCase{"ctrl_f12", "\x1b[24^", {0x8A00}},
                    KeyCase{"ctrl_shift_f4_ctrl_wins", "\x1b[26^", {0x6100}},
                    KeyCase{"ctrl_shift_page_up", "\x1b[5@", {0x8400}},
                    KeyCase{"alt_up_escape_prefix", "\x1b\x1b[A", {0x011B, 0x4800}}));

// Digits and minus carry the keypad's scan codes: zero is 52h, the code of Insert, with the
// character "0". Enter gives the same entry as the main Enter key.
INSTANTIATE_TEST_SUITE_P(
    ApplicationKeypad, KeySequences,
    testing::Values(KeyCase{"enter", "\x1bOM", {0x1C0D}}, KeyCase{"zero", "\x1bOp", {0x5230}},
                    KeyCase{"nine", "\x1bOy", {0x4939}}, KeyCase{"slash", "\x1bOo", {0x352F}},
                    KeyCase{"minus", "\x1bOm", {0x4A2D}}));

// Characters from beyond ASCII have a zero scan code and their code page value in the low byte, so
// e acute is 0082. One that the code page lacks becomes a single question mark, 003F, however many
// bytes it took.
INSTANTIATE_TEST_SUITE_P(
    Utf8, KeySequences,
    testing::Values(KeyCase{"e_acute", "\xc3\xa9", {0x0082}}, KeyCase{"sharp_s", "\xc3\x9f", {0x00E1}},
                    KeyCase{"pointer", "\xe2\x96\xba", {0x0010}},
                    KeyCase{"box_line", "\xe2\x94\x80", {0x00C4}},
                    KeyCase{"euro_not_in_code_page", "\xe2\x82\xac", {0x003F}},
                    KeyCase{"emoji_not_in_code_page", "\xf0\x9f\x98\x80", {0x003F}}));

// With UTF-8 off, bytes are not combined: one byte and then two give three question marks, though
// C3 A9 would be one character in UTF-8.
TEST(KeyDecoder, BytesFromAnotherCodePageAreOneUnknownCharacterEach) {
    EXPECT_EQ(decode({"\xe9", "\xc3\xa9"}, false).keys, (std::vector<KeyEntry>{0x003F, 0x003F, 0x003F}));
}

TEST(KeyDecoder, DropsWhatItDoesNotUnderstandWholeAndGoesOn) {
    // Each is followed by 'z' in the same burst, which must come out alone.
    const std::string_view dropped[] = {
        "\x1b[99~",           // no such key
        "\x1b[?1;2c",         // a device-attributes reply
        "\x1b[200~",          // the start of a bracketed paste
        "\x1b[1;2;3;4;5A",    // too many parameters
        "\x1b[123456~",       // a number too large
        "\x1b[2 q",           // an intermediate byte
        "\x1b[2;5$",          // rxvt's Shift final takes no modifier
        "\x1b[[Z",            // no such console function key
        "\x1bOz",             // no such SS3 key
        "\x1b[12;40R",        // a cursor report nobody asked for
        "\x80\xbf",           // continuation bytes without a lead byte
        "\xc0\xaf",           // an overlong encoding of '/'
        "\xed\xa0\x80",       // a surrogate
        "\xf5\x80\x80\x80",   // beyond Unicode
        "\x1b\xc3\xa9",       // Alt with a character the PC keyboard lacks
    };
    for (std::string_view bytes : dropped) {
        std::string withZ(bytes);
        withZ += 'z';
        // This catches errors both ways: dropping too much loses the "z", and dropping too little
        // puts stray keys before it, such as the "~" of ESC [ 99 ~.
        EXPECT_EQ(decode({withZ}).keys, std::vector<KeyEntry>{0x2C7A}) << testing::PrintToString(withZ);
    }
}

TEST(KeyDecoder, DropsMouseReportsWholeInEachForm) {
    // As a terminal sends them with mouse reporting left on; each is followed
    // by 'z' in the same burst, which must come out alone. X10's three bytes
    // are 20h plus the button, column and row: a space, a letter, a byte that
    // would lead a UTF-8 character.
    const std::string_view reports[] = {
        "\x1b[M !!",             // X10: button 1 pressed at column 1, row 1
        "\x1b[M#az",             // X10: released at column 65, row 90
        "\x1b[M`\xc3\xa9",       // X10: wheel up at column 163, row 137
        "\x1b[M\xff\xff\xff",    // X10: the largest values
        "\x1b[<0;12;5M",         // 1006: pressed
        "\x1b[<0;12;5m",         // 1006: released
        "\x1b[<64;300;120M",     // 1006: wheel up beyond column 223
        "\x1b[32;12;5M",         // 1015: pressed
        "\x1b[35;300;120M",      // 1015: released beyond column 223
    };
    for (std::string_view bytes : reports) {
        // The added letter tests the byte count of X10 reports. In the second one "z" is already
        // the row, 7Ah less 20h = 90, and only the next "z" is a key.
        std::string withZ(bytes);
        withZ += 'z';
        EXPECT_EQ(decode({withZ}).keys, std::vector<KeyEntry>{0x2C7A}) << testing::PrintToString(withZ);
    }
    // Two reports in a row, as a click gives, then a key.
    EXPECT_EQ(decode({"\x1b[M  !\x1b[M# !x"}).keys, std::vector<KeyEntry>{0x2D78});
    // A report cut short by a pause takes nothing typed after the pause.
    EXPECT_EQ(decode({"\x1b[M ", "xy"}).keys, (std::vector<KeyEntry>{0x2D78, 0x1579}));
}

TEST(KeyDecoder, DropsASequenceBrokenOff) {
    // By a pause.
    EXPECT_EQ(decode({"\x1b[1;5", "z"}).keys, std::vector<KeyEntry>{0x2C7A});
    // E2 96 is the start of the three-byte pointer character; the pause discards both bytes
    // without a question mark.
    EXPECT_EQ(decode({"\xe2\x96", "z"}).keys, std::vector<KeyEntry>{0x2C7A});
    // By a control byte, which counts as typed.
    EXPECT_EQ(decode({"\x1b[1;\r"}).keys, std::vector<KeyEntry>{0x1C0D});
    // The same two bytes cut off with no pause: the carriage return ends the character and still
    // counts as Enter.
    EXPECT_EQ(decode({"\xe2\x96\r"}).keys, std::vector<KeyEntry>{0x1C0D});
    // By the start of another sequence.
    EXPECT_EQ(decode({"\x1b[1;\x1b[A"}).keys, std::vector<KeyEntry>{0x4800});
    // ESC O before a pause is Alt+O, but here another Escape follows in the same burst, so it is
    // dropped as a broken sequence.
    EXPECT_EQ(decode({"\x1bO\x1bOP"}).keys, std::vector<KeyEntry>{0x3B00});
}

TEST(KeyDecoder, IsPendingUntilASequenceIsDecided) {
    KeyDecoder decoder(true);
    EXPECT_FALSE(decoder.pending());
    decoder.feed(0x1b);
    EXPECT_TRUE(decoder.pending());
    decoder.feed('[');
    EXPECT_TRUE(decoder.pending());
    // The final byte settles the sequence at once; no pause is needed.
    EXPECT_EQ(decoder.feed('A').key, 0x4800);
    EXPECT_FALSE(decoder.pending());
    // A pause with nothing pending must not repeat the last key or invent one.
    EXPECT_EQ(decoder.timeOut().kind, DecodedInput::Kind::Nothing);
}

// The numbers are row and then column, so 12;40 is row 12, column 40. The report ends the
// expectation and does not disturb the letters on either side of it.
TEST(KeyDecoder, ReadsTheExpectedCursorReportAfterTheKeysTypedBeforeIt) {
    KeyDecoder decoder(true);
    decoder.expectCursorReport();
    const Decoded decoded = decode(decoder, {"ab\x1b[12;40R" "c"});
    EXPECT_EQ(decoded.keys, (std::vector<KeyEntry>{0x1E61, 0x3062, 0x2E63}));
    EXPECT_EQ(decoded.reports, (std::vector<std::pair<uint16_t, uint16_t>>{{12, 40}}));
    EXPECT_FALSE(decoder.cursorReportExpected());
}

// No pause separates the two Escapes. The second one shows that the first stood alone, and itself
// begins the report.
TEST(KeyDecoder, AnEscapeTypedJustBeforeTheReportIsTheEscapeKey) {
    KeyDecoder decoder(true);
    decoder.expectCursorReport();
    const Decoded decoded = decode(decoder, {"\x1b\x1b[5;1R"});
    EXPECT_EQ(decoded.keys, std::vector<KeyEntry>{0x011B});
    EXPECT_EQ(decoded.reports, (std::vector<std::pair<uint16_t, uint16_t>>{{5, 1}}));
}

// ESC [ 1 ; 2 R can mean Shift+F3 or a cursor at row 1, column 2. When a report is expected, the
// first such sequence is taken as the report and the second is a key again, so one key comes out
// of two identical sequences.
TEST(KeyDecoder, ModifiedF3IsAKeyWhenNoReportIsExpected) {
    EXPECT_EQ(decode({"\x1b[1;2R"}).keys, std::vector<KeyEntry>{0x5600});
    KeyDecoder decoder(true);
    decoder.expectCursorReport();
    EXPECT_EQ(decode(decoder, {"\x1b[1;2R", "\x1b[1;2R"}).keys, std::vector<KeyEntry>{0x5600});
}

}  // namespace
