#include "tick_sweep.h"

#include "platform/dos/pc.h"

namespace tool::tick_sweep {
namespace {

constexpr uint16_t interruptCommand = 0x20;
constexpr uint8_t readRequestRegister = 0x0A;  // OCW3
constexpr uint8_t timerRequest = 0x01;         // IRQ 0
constexpr uint8_t timerVector = 0x08;
// Ticks spent counting the rounds to the request: the most of them is the
// count of a tick that reached INT 1Ch without delay.
constexpr uint8_t calibrationTicks = 4;
// Instructions in a round besides the request check: a round is the
// resolution of the coarse wait, the steps fill it in.
constexpr uint16_t roundInstructions = 16;
// More rounds than one period of the BIOS's timer rate takes.
constexpr uint16_t roundLimit = 0xF000;
constexpr uint16_t noStep = 0xFFFF;

bool on;
uint16_t leadRounds;
uint16_t stepCount;
uint16_t step;
uint8_t calibrated;
Findings found{0, 0, 0, noStep};
pc::FarPointer biosTimerHandler;

// One instruction for each unit of `instructions`, and one more.
void spin(uint32_t instructions) {
    asm volatile("jcxz 1f\n"
                 "0: loop 0b\n"
                 "1:"
                 : "+c"(instructions)
                 :
                 : "cc");
}

bool timerRequested() {
    pc::outByte(interruptCommand, readRequestRegister);
    return (pc::inByte(interruptCommand) & timerRequest) != 0;
}

// Rounds until the timer interrupt is requested, at most `limit`.
uint16_t roundsUntilRequest(uint16_t limit) {
    uint16_t rounds = 0;
    while (rounds < limit) {
        spin(roundInstructions);
        if (timerRequested()) {
            break;
        }
        ++rounds;
    }
    return rounds;
}

bool timerHooked() {
    const pc::FarPointer handler = pc::readVector(timerVector);
    return handler.offset != biosTimerHandler.offset || handler.segment != biosTimerHandler.segment;
}

void sweepOneStep() {
    const uint16_t rounds =
        found.roundsToRequest > leadRounds ? static_cast<uint16_t>(found.roundsToRequest - leadRounds) : 0;
    if (roundsUntilRequest(rounds) != rounds) {
        found.early = static_cast<uint16_t>(found.early + 1);
        return;
    }
    spin(step);
    if (!timerRequested() && (found.lastStepBeforeRequest == noStep || step > found.lastStepBeforeRequest)) {
        found.lastStepBeforeRequest = step;
    }
    ++step;
    found.swept = step;
}

}  // namespace

void configure(uint16_t lead, uint16_t steps) {
    on = true;
    leadRounds = lead;
    stepCount = steps;
    biosTimerHandler = pc::readVector(timerVector);
}

bool configured() { return on; }

void onClockTick() {
    if (!on || !timerHooked()) {
        return;
    }
    if (calibrated < calibrationTicks) {
        const uint16_t rounds = roundsUntilRequest(roundLimit);
        if (rounds > found.roundsToRequest) {
            found.roundsToRequest = rounds;
        }
        ++calibrated;
        return;
    }
    if (step < stepCount) {
        sweepOneStep();
    }
}

Findings findings() { return found; }

}  // namespace tool::tick_sweep
