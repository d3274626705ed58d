// What the environment says about the terminal: whether it takes escape
// sequences (not when TERM is unset, empty or "dumb"), whether colour is
// wanted (not when NO_COLOR is set to anything), and whether the locale's
// character set is UTF-8 (LC_ALL, else LC_CTYPE, else LANG).
#pragma once

#include "platform/linux/screen_writer.h"

namespace platform::linux_host {

struct TerminalEnvironment {
    const char* term;
    const char* noColor;
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
};

struct TerminalStyle {
    ScreenStyle screen;
    // Bytes from 80h up typed at the terminal are UTF-8.
    bool utf8Input;
};

TerminalStyle styleFor(const TerminalEnvironment& environment);
TerminalStyle styleFromEnvironment();

}  // namespace platform::linux_host
