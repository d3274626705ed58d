#include <gtest/gtest.h>

#include "keyboard/key_string.h"

namespace {

TEST(KeyStringEquality, ComparesLengthAndBytesOnly) {
    struct Case {
        KeyString a, b;
        bool equal;
    };
    const KeyString twoBlanks{2, {' ', ' '}};
    const Case cases[] = {
        {{}, {}, true},
        {KeyString::character(' '), KeyString::character(' '), true},
        {KeyString::character('a'), KeyString::character('A'), false},
        {KeyString::character(0), {}, false},
        {twoBlanks, KeyString::character(' '), false},
        {KeyString::extended(0x3B), KeyString::extended(0x3B), true},
        {KeyString::extended(0x3B), KeyString::character(0x3B), false},
        {KeyString::extended(0x20), KeyString::character(' '), false},
        // Bytes past the length do not count.
        {KeyString{1, {'x', 1}}, KeyString{1, {'x', 2}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << int(c.a.length) << " " << int(c.b.length);
    }
}

}  // namespace
