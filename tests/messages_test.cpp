// The rule by which a code finds its text. The texts themselves are checked
// where the reports and prompts show them.
#include <gtest/gtest.h>

#include <string>

#include "lifecycle/messages.h"

namespace {

std::string textOf(ErrorCode code) {
    const MessageText message = messageText(code);
    return std::string(message.text, message.length);
}

const std::string unprintable = "Unprintable error";

TEST(Messages, ARunTimeErrorNumberIsLookedUpUnderGroup10h) {
    for (ErrorCode number = 0; number <= 0xFF; ++number) {
        EXPECT_EQ(textOf(number), textOf(static_cast<ErrorCode>(0x1000 | number))) << number;
    }
    EXPECT_EQ(textOf(11), "Division by zero");
    EXPECT_EQ(textOf(0x10FF), unprintable);
}

TEST(Messages, AnyOtherCodeIsLookedUpExactly) {
    struct Case {
        ErrorCode code;
        std::string text;
    };
    // One low byte in several groups: each group has its own text or none.
    const Case cases[] = {
        {0x0007, "Out of memory"},
        {0x1007, "Out of memory"},
        {0x2007, unprintable},
        {0x8007, "Hit any key to return to system"},
        {0x9007, unprintable},
        {0x9807, unprintable},
        {0x9802, "Out of memory"},
        {0x1002, unprintable},
        {0x9A02, "R6002\r\n- floating point not loaded\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(c.code), c.text) << std::hex << c.code;
}

TEST(Messages, ACodeWithoutATextGivesTheTextOf10FFh) {
    const ErrorCode codes[] = {0x0000, 0x0001, 0x00FE, 0x1000, 0x10FE, 0x8000, 0x8009,
                               0x9400, 0x9801, 0x9805, 0x9A00, 0x9B02, 0xFFFF};
    for (ErrorCode code : codes) {
        EXPECT_EQ(textOf(code), unprintable) << std::hex << code;
    }
}

}  // namespace
