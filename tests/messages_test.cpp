#include <gtest/gtest.h>

#include <string>

#include "lifecycle/messages.h"

namespace {

std::string textOf(ErrorCode code) {
    const MessageText message = messageText(code);
    return std::string(message.text, message.length);
}

TEST(Messages, AreLookedUpByExactCodeWithRunTimeNumbersUnderGroup10h) {
    struct Case {
        ErrorCode code;
        const char* text;
    };
    const Case cases[] = {
        {5, "Illegal function call"},
        {0x1005, "Illegal function call"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {11, "Division by zero"},
        {24, "Device timeout"},
        {25, "Device fault"},
        {27, "Out of paper"},
        {57, "Device I/O error"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk-media error"},
        {1, "Unprintable error"},
        {255, "Unprintable error"},
        {0x2005, "Unprintable error"},
        {0x8007, "Hit any key to return to system"},
        {0x8008, " in "},
        {0x800B, "module "},
        {0x800C, " at address "},
        {0x9800, "Requires DOS 2.10 or later"},
        {0x9802, "Out of memory"},
        {0x9803, "DOS memory-arena error"},
        {0x9804, "Far heap corrupt"},
        {0x9AFF, "\r\nrun-time error "},
        {0x9A02, "R6002\r\n- floating point not loaded\r\n"},
        {0x9A03, "R6003\r\n- integer divide by 0\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(c.code), c.text) << std::hex << c.code;
}

}  // namespace
