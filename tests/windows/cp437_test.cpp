/*
 * Checks the mapping between the bytes of code page 437 and their Unicode glyphs in both
 * directions, with known pairs, a round trip of the upper half, and characters that are control
 * codes or have no byte.
 */
#include "platform/windows/cp437.h"

#include <gtest/gtest.h>

namespace {

namespace cp437 = platform::windows_host::cp437;

TEST(Cp437, TheBoxAndItsPointersHaveTheirGlyphs) {
    const struct {
        uint8_t byte;
        char16_t glyph;
    } kGlyphs[] = {{0xDA, u'\u250C'}, {0xC4, u'\u2500'}, {0xBF, u'\u2510'}, {0xB3, u'\u2502'},
                   {0xC0, u'\u2514'}, {0xD9, u'\u2518'}, {0x10, u'\u25BA'}, {0x11, u'\u25C4'},
                   {0x00, u' '},      {'A', u'A'},       {0x7F, u'\u2302'}, {0xFF, u'\u00A0'}};
    for (const auto& expected : kGlyphs) {
        EXPECT_EQ(cp437::glyph(expected.byte), expected.glyph) << int{expected.byte};
    }
}

TEST(Cp437, EveryUpperByteComesBackFromItsGlyph) {
    // The counter is wider than a byte: a uint8_t would wrap from 0xFF to 0 and the loop would not
    // end.
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        EXPECT_EQ(cp437::byteFor(cp437::glyph(static_cast<uint8_t>(byte))), byte) << byte;
    }
}

TEST(Cp437, ControlCharactersAreThemselvesAndOthersHaveNoByte) {
    EXPECT_EQ(cp437::byteFor(u'\x03'), 0x03);
    EXPECT_EQ(cp437::byteFor(u'\x1B'), 0x1B);
    EXPECT_FALSE(cp437::byteFor(u'\u20AC').has_value());
    EXPECT_FALSE(cp437::byteFor(u'\u00E3').has_value());
}

}  // namespace
