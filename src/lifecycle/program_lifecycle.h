// The process from its first instruction to its exit: start-up, and the
// common termination that puts the machine back, where the endings of
// ending/ending.h meet.
#pragma once

#include "ending/ending.h"

namespace ProgramLifecycle {

// Start-up, in three parts run in this order before the notice program.
// Each records what it has changed, so that every ending puts back exactly
// that, and a failed check ends the process from inside it.

// The DOS version, the program's memory, the floating-point support (and
// the NO87 text), DOS 2.10, the machine probe and the run-time traps.
void prepareProcess();
// The console set up, the screen recorded, the memory check, the
// redirection flags (the screen and key polling told), DOS break checking
// saved and turned off.
void prepareConsole();
// The sound queue block, the floating-point unit reset and the sound player
// reset.
void prepareSound();

}  // namespace ProgramLifecycle
