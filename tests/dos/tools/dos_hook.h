// An INT 21h hook for the launcher's child: it notes the child's program
// segment at its first DOS call, and can answer one read of standard input
// or one write to standard output with a critical error, raising INT 24h as
// DOS does (the caller's registers and its INT 21h return on the stack, the
// error in AH, AL and DI, a device header at BP:SI). A handler that comes
// back with Ignore gets what DOS gives then: the transfer taken for done,
// carry clear and AX the count asked for; with any other answer, what DOS
// gives after Fail: carry set, error 53h. From DOS 3.10, where AH offers the
// answers, one not offered is taken as DOS takes it: Ignore as Fail, Fail
// and Retry as Abort, which ends the child at once through function 4Ch. A handler that goes back to the
// caller past DOS, through the caller's return on its stack, ends the
// critical error there, as under DOS. While the handler runs, the hook notes
// the first DOS call that DOS does not allow there.
#pragma once

#include <cstdint>

namespace tool::dos_hook {

// Answers a critical-error handler may be offered, as bits of AH.
namespace answer {
constexpr uint8_t fail = 0x08;
constexpr uint8_t retry = 0x10;
constexpr uint8_t ignore = 0x20;
constexpr uint8_t all = fail | retry | ignore;
}  // namespace answer

struct CriticalError {
    bool onWrite;            // a write to handle 1, else a read of handle 0
    bool characterDevice;    // else a disk (drive C:)
    uint8_t code;            // the DOS critical-error code, in DI
    uint8_t allowedAnswers;  // answer:: bits
};

void install();
void uninstall();
// From now on the child's calls go to DOS on a stack of the hook's, with
// interrupts enabled and a wait of a player tick and more; call before the
// child starts.
void runDosOnOwnStack();
// The most bytes of that stack in use at once: the calls' own, and those of
// whatever interrupt came while they ran.
uint16_t dosStackUsed();
// The next matching call of the child raises `error` instead of reaching DOS.
void arm(const CriticalError& error);

struct Findings {
    uint16_t childSegment;     // 0 when the child made no DOS call
    uint16_t childParagraphs;  // the size of its program block
    bool errorRaised;
    // The INT 24h handler came back to DOS, with this action in AL.
    bool handlerReturned;
    uint8_t handlerAction;
    // The handler went back to the caller of the failed call past DOS.
    bool handlerLeftPastDos;
    // The first INT 21h function the handler called that DOS does not allow
    // inside INT 24h: any but 01h to 0Ch, 30h and, from DOS 3, 59h.
    bool forbiddenCalled;
    uint8_t forbiddenFunction;
};
Findings findings();

}  // namespace tool::dos_hook
