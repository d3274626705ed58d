// The program's only output channel: lines written at the cursor of the text
// screen, or to standard output when that is not the console.
#pragma once

#include <cstdint>

#include "screen/screen_state.h"

// An argument of setColor that may be left out, keeping the current value.
struct ColourArgument {
    bool present = false;
    int16_t value = 0;
    constexpr ColourArgument() = default;
    constexpr ColourArgument(int16_t v) : present(true), value(v) {}
};

struct ByteText {
    const uint8_t* bytes;
    uint16_t length;
};

class TextScreen {
public:
    static void initialize();
    static void setColor(ColourArgument foreground, ColourArgument background,
                         ColourArgument border);
    static void printLine(ByteText text);
    static void markLineBreak();
    static void restore();

    static void setOutputRedirected(bool redirected);
    static bool outputRedirected();
    static const ScreenState& state();
    static void clearState();

private:
    static void ensurePrepared();
    static void putChar(uint8_t byte);
    static void putRedirected(uint8_t byte);
    static void showByte(uint8_t byte);
    static void storeRun(const uint8_t* bytes, uint8_t count);
    static void afterShownBytes();
    static void lineBreak();
    static void scrollWindow();
    static void placeCursor();
    static void detectAdapter();
    static void chooseParameterSet(const platform::display::Mode& found, uint8_t rowsFound);
};
