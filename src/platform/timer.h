// The system timer, the speaker and the interrupt guard. On the PC: PIT
// channels 0 and 2, port 61h, the 8259 and IRQ 0. A host without them
// provides a periodic source of ticks at inputClockHz / reload Hz and a
// square wave of inputClockHz / divisor Hz.
#pragma once

#include <cstdint>

namespace platform::timer {

// The timer's input clock: channel 0 interrupts at inputClockHz / reload
// times a second, and channel 2 sounds inputClockHz / divisor Hz.
inline constexpr uint32_t inputClockHz = 1193182;

// Disabling interrupts excludes the timer handler; the state returned gives
// the guard back its earlier value, so guards nest.
using InterruptState = uint16_t;
InterruptState disableInterrupts();
void restoreInterrupts(InterruptState state);

void maskTimerInterrupt();
void unmaskTimerInterrupt();

// From now on every timer interrupt runs `handler`. The next timer interrupt
// does not come before the handler has passed the tick on or acknowledged it.
void hookTimer(void (*handler)());
// The timer interrupt runs the handler it had at start-up again.
void unhookTimer();
// Passes the tick on to the platform's own timer handler, which also
// acknowledges the interrupt.
void passTickOn();
void endOfInterrupt();

// Channel 0 reload value; 0 stands for 65536, the normal clock tick.
void setTimerReload(uint16_t reload);

// Channel 2 set to square-wave mode; silent until the first divisor.
void prepareSpeakerTimer();
void setPitch(uint16_t divisor);
void setSpeaker(bool on);

// Called with interrupts disabled: enables them, waits for the next timer
// interrupt to have run, and returns with interrupts disabled again.
void waitForTick();

}  // namespace platform::timer
