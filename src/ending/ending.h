// How a service fails or ends the run. The screen, key polling, sound and
// the notice program include this, below them all, and nothing of the
// lifecycle, which starts them and sits above them: it implements these
// (lifecycle/program_lifecycle.cpp), and every ending meets in its
// termination, which puts the machine back.
#pragma once

#include <cstdint>

#include "ending/error_code.h"

namespace ProgramLifecycle {

// The two ordinary endings: nothing more is written.
[[noreturn]] void endProgram();
[[noreturn]] void endOfModule();
// Writes the fixed-form report for `code` and ends the process with a
// non-zero status: the run-time error's number, or 1 for a start-up failure.
[[noreturn]] void fatalError(ErrorCode code);

// Records the place in the notice program from which it is about to call
// a service; a report names the last such place on a machine that cannot
// tell it from the code itself.
void noteCallSite(uint16_t offset);

}  // namespace ProgramLifecycle
