#include "tick_sweep.h"

#include "timer_watch.h"

namespace tool::tick_sweep {
namespace {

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

// One instruction for each unit of `instructions`, and one more.
void spin(uint32_t instructions) {
    asm volatile("jcxz 1f\n"
                 "0: loop 0b\n"
                 "1:"
                 : "+c"(instructions)
                 :
                 : "cc");
}

// Rounds until the timer interrupt is requested, at most `limit`.
uint16_t roundsUntilRequest(uint16_t limit) {
    uint16_t rounds = 0;
    while (rounds < limit) {
        spin(roundInstructions);
        if (timer_watch::timerRequested()) {
            break;
        }
        ++rounds;
    }
    return rounds;
}

void sweepOneStep() {
    const uint16_t rounds =
        found.roundsToRequest > leadRounds ? static_cast<uint16_t>(found.roundsToRequest - leadRounds) : 0;
    if (roundsUntilRequest(rounds) != rounds) {
        found.early = static_cast<uint16_t>(found.early + 1);
        return;
    }
    spin(step);
    if (!timer_watch::timerRequested() && (found.lastStepBeforeRequest == noStep || step > found.lastStepBeforeRequest)) {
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
}

bool configured() { return on; }

void onClockTick() {
    if (!on || !timer_watch::childHoldsTimer()) {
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
