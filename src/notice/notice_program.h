// The completion notice: draws the box, then polls for a key and sounds the
// chime until one arrives, and chooses the ending.
#pragma once

#include <cstdint>

#include "keyboard/key_string.h"

class NoticeProgram {
public:
    [[noreturn]] static void run();
    static void clearVariables();

    // The name under which failures in the notice program are reported, and
    // the segment its call sites are reported in.
    static constexpr char moduleName[9] = "PLIX    ";
    static constexpr uint16_t codeSegment = 0x1000;

private:
    static KeyString lastKey;
};
