#include "lifecycle/messages.h"

namespace {

struct Message {
    ErrorCode code;
    const char* text;
};

constexpr Message messages[] = {
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x100B, "Division by zero"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1039, "Device I/O error"},
    {0x1044, "Device unavailable"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x10FF, "Unprintable error"},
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

constexpr MessageText toText(const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') ++length;
    return {text, length};
}

}  // namespace

MessageText messageText(ErrorCode code) {
    const ErrorCode lookedUp = (code >> 8) == 0 ? static_cast<ErrorCode>(0x1000 | code) : code;
    for (const Message& message : messages) {
        if (message.code == lookedUp) return toText(message.text);
    }
    return toText("Unprintable error");
}
