// The completion notice: draws the box, then polls for a key and sounds the
// chime until one arrives, and chooses the ending.
#pragma once

#include "keyboard/key_string.h"

class NoticeProgram {
public:
    [[noreturn]] static void run();
    static void clearVariables();

    // The name under which failures in the notice program are reported.
    static constexpr char moduleName[9] = "PLIX    ";

private:
    static KeyString lastKey;
};
