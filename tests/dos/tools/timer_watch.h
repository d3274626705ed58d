// What the launcher's clock-tick tools look at of the timer.
#pragma once

namespace tool::timer_watch {

// Records the INT 08h handler in place, the BIOS's; call before the child
// starts.
void recordBiosHandler();
// Another program, the child, holds INT 08h.
bool childHoldsTimer();
// The next timer interrupt is requested: bit 0 of the 8259's request
// register.
bool timerRequested();

}  // namespace tool::timer_watch
