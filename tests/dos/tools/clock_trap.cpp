#include "clock_trap.h"

#include "timer_watch.h"

extern "C" {
void clockTrapEntry();
extern pc::FarPointer clockTrapHandler;
extern volatile uint8_t clockTrapArmed;
extern volatile uint8_t clockTrapRaised;
}

// The handler is entered with the flags pushed, as INT enters it. The
// division's trap goes to PLIX's handler, which reports it and ends PLIX
// without coming back.
asm(".pushsection .data\n"
    "clockTrapHandler: .word 0, 0\n"
    "clockTrapArmed: .byte 0\n"
    "clockTrapRaised: .byte 0\n"
    ".popsection\n"
    ".pushsection .text\n"
    ".globl clockTrapEntry\n"
    "clockTrapEntry:\n"
    "pushfw\n"
    "lcallw *%cs:clockTrapHandler\n"
    "cmpb $0, %cs:clockTrapArmed\n"
    "jne 1f\n"
    "iretw\n"
    "1:\n"
    "pushw %ax\n"
    "pushw %cx\n"
    "pushw %dx\n"
    "movb $0, %cs:clockTrapArmed\n"
    "movb $1, %cs:clockTrapRaised\n"
    "xorw %dx, %dx\n"
    "movw $1, %ax\n"
    "xorw %cx, %cx\n"
    "divw %cx\n"
    "popw %dx\n"
    "popw %cx\n"
    "popw %ax\n"
    "iretw\n"
    ".popsection\n");

namespace tool::clock_trap {
namespace {

bool on;
uint16_t trapTick;

}  // namespace

void configure(uint16_t tick) {
    on = true;
    trapTick = tick;
}

bool configured() { return on; }

pc::FarPointer entryCalling(pc::FarPointer handler) {
    clockTrapHandler = handler;
    return pc::programAddress(clockTrapEntry);
}

void onClockTick(uint16_t tick) {
    if (!on || clockTrapRaised != 0 || tick < trapTick) {
        return;
    }
    if (timer_watch::childHoldsTimer()) {
        clockTrapArmed = 1;
    }
}

bool raised() { return clockTrapRaised != 0; }

}  // namespace tool::clock_trap
