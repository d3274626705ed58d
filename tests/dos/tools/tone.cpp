// TONE divisor,ticks [divisor,ticks]...
//
// Sounds each divisor (decimal) on the speaker for the given number of
// clock ticks, one after the other; divisor 0 is silence for that long.
// Nothing is left on: the speaker is off at the end. Used to check the
// sound capture with known pitches, and to let time pass after a program.
#include <cstdint>

#include "command_line.h"
#include "dos_calls.h"
#include "platform/dos/pc.h"
#include "platform/dos/runtime/image.h"

namespace {

void setSpeaker(bool on) {
    const uint8_t port = pc::inByte(0x61);
    pc::outByte(0x61, on ? static_cast<uint8_t>(port | 0x03) : static_cast<uint8_t>(port & ~0x03));
}

// Channel 2 is set to a square wave once, before the first divisor: a
// divisor alone changes the pitch without a break.
void setPitch(uint16_t divisor, bool first) {
    if (first) {
        pc::outByte(0x43, 0xB6);
    }
    pc::outByte(0x42, static_cast<uint8_t>(divisor & 0xFF));
    pc::outByte(0x42, static_cast<uint8_t>(divisor >> 8));
}

void waitClockTicks(uint16_t ticks) {
    pc::enableInterrupts();
    uint16_t last = pc::peekWord(0x40, 0x6C);
    while (ticks > 0) {
        const uint16_t now = pc::peekWord(0x40, 0x6C);
        if (now != last) {
            last = now;
            --ticks;
        }
    }
}

bool parseStep(const char* text, uint16_t& divisor, uint16_t& ticks) {
    const char* end = text;
    return tool::parseDecimal(text, divisor, end) && *end == ',' &&
           tool::parseDecimal(end + 1, ticks, end) && *end == '\0';
}

}  // namespace

extern "C" void dosMain() {
    tool::CommandLine line;
    bool on = false;
    bool first = true;
    while (line.next()) {
        uint16_t divisor = 0;
        uint16_t ticks = 0;
        if (!parseStep(line.word(), divisor, ticks)) {
            setSpeaker(false);
            tool::writeText("usage: TONE divisor,ticks [divisor,ticks]...\r\n");
            tool::exitProcess(2);
        }
        if (divisor == 0) {
            setSpeaker(false);
            on = false;
        } else {
            setPitch(divisor, first);
            first = false;
            if (!on) {
                setSpeaker(true);
                on = true;
            }
        }
        waitClockTicks(ticks);
    }
    setSpeaker(false);
    tool::exitProcess(0);
}
