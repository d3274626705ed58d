// An INT 21h hook for the launcher's child: it notes the child's program
// segment at its first DOS call, and can answer one read of standard input
// or one write to standard output with a critical error, raising INT 24h as
// DOS does (the caller's registers and its INT 21h return on the stack, the
// error in AH, AL and DI, a device header at BP:SI). A handler that comes
// back gets what DOS gives after Fail, whatever it answered: carry set,
// error 53h.
#pragma once

#include <cstdint>

namespace tool::dos_hook {

struct CriticalError {
    bool onWrite;            // a write to handle 1, else a read of handle 0
    bool characterDevice;    // else a disk (drive C:)
    uint8_t code;            // the DOS critical-error code, in DI
};

void install();
void uninstall();
// The next matching call of the child raises `error` instead of reaching DOS.
void arm(const CriticalError& error);

struct Findings {
    uint16_t childSegment;     // 0 when the child made no DOS call
    uint16_t childParagraphs;  // the size of its program block
    bool errorRaised;
    // The INT 24h handler came back to DOS, with this action in AL; the call
    // then failed as DOS fails it.
    bool handlerReturned;
    uint8_t handlerAction;
};
Findings findings();

}  // namespace tool::dos_hook
