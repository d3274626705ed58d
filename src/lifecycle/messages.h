// The texts of every message the program can print.
#pragma once

#include <cstdint>

#include "ending/error_code.h"

struct MessageText {
    const char* text;
    uint16_t length;
};

// The text of `code`, looked up by exact code; a run-time error number (high
// byte 0) is looked up under group 10h. A code without a text gives the text
// of "Unprintable error".
MessageText messageText(ErrorCode code);
