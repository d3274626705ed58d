#include "platform/linux/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

namespace cp437 = platform::linux_host::cp437;

// Decodes one UTF-8 character; nothing when `text` is not exactly one.
std::optional<char32_t> singleCodePoint(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<uint8_t>(text[0]);
    // A continuation byte such as 0x94 cannot lead, so it gets length 0 and is refused below.
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() != length) {
        return std::nullopt;
    }
    // The mask strips the length bits from the lead byte. For E2 94 82 it is 0x0F, leaving 2; the
    // loop then makes 0x94 and finally 0x2502.
    char32_t codePoint = length == 1 ? lead : lead & (0x7FU >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        codePoint = codePoint << 6 | (next & 0x3FU);
    }
    return codePoint;
}

TEST(Cp437, EveryByteHasItsOwnPrintableGlyph) {
    std::set<char32_t> seen;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto codePoint = singleCodePoint(cp437::utf8Glyph(static_cast<uint8_t>(byte)));
        // Stops the test here, because the lines below dereference the optional.
        ASSERT_TRUE(codePoint) << byte;
        // Nothing that a terminal would act on instead of showing it.
        EXPECT_GE(*codePoint, 0x20U) << byte;
        EXPECT_FALSE(*codePoint >= 0x7F && *codePoint < 0xA0) << byte;
        // 00h and 20h are both blank; every other glyph is distinct.
        if (byte != 0) {
            EXPECT_TRUE(seen.insert(*codePoint).second) << byte;
        }
    }
}

TEST(Cp437, TheNoticeGlyphs) {
    EXPECT_EQ(cp437::utf8Glyph(0xB3), "\u2502");
    EXPECT_EQ(cp437::utf8Glyph(0xBF), "\u2510");
    EXPECT_EQ(cp437::utf8Glyph(0xC0), "\u2514");
    EXPECT_EQ(cp437::utf8Glyph(0xC4), "\u2500");
    EXPECT_EQ(cp437::utf8Glyph(0xD9), "\u2518");
    EXPECT_EQ(cp437::utf8Glyph(0xDA), "\u250C");
    EXPECT_EQ(cp437::utf8Glyph(0x10), "\u25BA");
    EXPECT_EQ(cp437::utf8Glyph(0x11), "\u25C4");
    EXPECT_EQ(cp437::utf8Glyph('A'), "A");
    EXPECT_EQ(cp437::utf8Glyph(0x00), " ");
}

TEST(Cp437, AsciiStandInsArePrintableAndDrawTheBox) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char glyph = cp437::asciiGlyph(static_cast<uint8_t>(byte));
        EXPECT_TRUE(glyph >= 0x20 && glyph < 0x7F) << byte;
    }
    std::string box;
    for (const int byte : {0xDA, 0xC4, 0xBF, 0xB3, 0x10, 0x11, 0xC0, 0xD9, 0xCD, int{'k'}}) {
        box += cp437::asciiGlyph(static_cast<uint8_t>(byte));
    }
    EXPECT_EQ(box, "+-+|><++=k");
}

TEST(Cp437, TypedCharactersMapBackToTheirBytes) {
    // Byte 0 is left out because its blank is the same as that of 20h.
    for (unsigned byte = 1; byte < 256; ++byte) {
        if (byte >= 0x20 && byte < 0x7F) {
            continue;
        }
        const auto codePoint = singleCodePoint(cp437::utf8Glyph(static_cast<uint8_t>(byte)));
        EXPECT_EQ(cp437::byteForCodePoint(*codePoint), byte) << byte;
    }
    EXPECT_EQ(cp437::byteForCodePoint(U'a'), std::nullopt);
    EXPECT_EQ(cp437::byteForCodePoint(U'\u20AC'), std::nullopt);
}

}  // namespace
