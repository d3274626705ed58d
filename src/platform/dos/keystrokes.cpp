// The BIOS keystroke service, INT 16h: functions 01h and 00h, or their
// enhanced forms 11h and 10h, which also report the keys only the enhanced
// keyboard has.
#include "platform/keystrokes.h"

#include "platform/dos/pc.h"

namespace platform::keystrokes {
namespace {

pc::Registers callKeystrokeService(uint8_t function) {
    pc::Registers r = pc::registersWith(static_cast<uint16_t>(function << 8));
    pc::callInterrupt(0x16, r);
    return r;
}

}  // namespace

// The test leaves the entry in the buffer; the zero flag is clear when one waits.
bool keystrokeWaiting(bool enhanced) {
    return (callKeystrokeService(enhanced ? 0x11 : 0x01).flags & pc::zeroFlag) == 0;
}

KeyEntry takeKeystroke(bool enhanced) { return callKeystrokeService(enhanced ? 0x10 : 0x00).ax; }

}  // namespace platform::keystrokes
