#include "dos_hook.h"

#include "dos_calls.h"
#include "platform/dos/pc.h"

extern "C" {
// Shared with the hook's code below.
void dosHookEntry();
extern pc::FarPointer dosHookPrevious;
extern uint16_t dosHookOwnSegment;
extern uint16_t dosHookChildSegment;
extern uint16_t dosHookChildParagraphs;
extern uint8_t dosHookArmed;
extern uint8_t dosHookFunction;
extern uint16_t dosHookHandle;
extern uint16_t dosHookErrorAx;
extern uint16_t dosHookErrorDi;
extern uint8_t dosHookRaised;
extern uint8_t dosHookReturned;
extern uint8_t dosHookPastDos;
extern uint8_t dosHookAction;
extern uint8_t dosHookDosMajor;
extern uint8_t dosHookAnswersOffered;
extern uint8_t dosHookForbiddenSeen;
extern uint8_t dosHookForbidden;
extern uint8_t dosHookStackWanted;
extern pc::FarPointer dosHookStackTop;
extern uint8_t dosHookStack[];
}

// The stack the child's calls go to DOS on, with /N.
constexpr uint16_t dosStackBytes = 1024;
constexpr uint8_t dosStackFill = 0xA5;

// Calls that do not concern the hook go on to DOS with every register and
// flag as the caller left them; those the child makes while INT 24h runs
// are looked at first. With the DOS stack wanted, the child's calls run on
// a stack of the hook's with interrupts enabled, as DOS runs them on stacks
// of its own, and wait there some 2 ms, a player tick and more, before DOS
// gets them; DOS's flags come back in the caller's. A raised error that comes back from its handler
// with Ignore returns the count asked for with carry clear; with any other
// answer it fails the call with carry set and error 53h (fail on INT 24h).
// Where AH offers the answers (DOS 3.10 on), an answer it does not offer is
// taken as DOS takes it: Ignore as Fail, Fail and Retry as Abort; and Abort
// ends the child at once, through function 4Ch, with whatever it had
// changed still changed.
// While INT 24h runs, the caller's return lies on the stack as the handler
// sees it, as dosHookChildReturnPastDos: a handler that goes back to the
// caller past DOS, through that return, ends the critical error there.
asm(".pushsection .data\n"
    "dosHookPrevious: .long 0\n"
    "dosHookOwnSegment: .word 0\n"
    "dosHookChildSegment: .word 0\n"
    "dosHookChildParagraphs: .word 0\n"
    "dosHookHandle: .word 0\n"
    "dosHookErrorAx: .word 0\n"
    "dosHookErrorDi: .word 0\n"
    "dosHookArmed: .byte 0\n"
    "dosHookFunction: .byte 0\n"
    "dosHookRaised: .byte 0\n"
    "dosHookReturned: .byte 0\n"
    "dosHookPastDos: .byte 0\n"
    "dosHookChildReturn: .word 0, 0\n"
    "dosHookAction: .byte 0\n"
    "dosHookDosMajor: .byte 0\n"
    "dosHookAnswersOffered: .byte 0\n"
    "dosHookTaken: .byte 0\n"
    "dosHookInHandler: .byte 0\n"
    "dosHookForbiddenSeen: .byte 0\n"
    "dosHookForbidden: .byte 0\n"
    "dosHookStackWanted: .byte 0\n"
    "dosHookOnStack: .byte 0\n"
    "dosHookResultFlags: .word 0\n"
    "dosHookStackTop: .word 0, 0\n"
    "dosHookCallerStack: .word 0, 0\n"
    // A character device header: no next device, attribute 8000h.
    "dosHookDevice: .word 0xFFFF, 0xFFFF, 0x8000, 0, 0\n"
    ".ascii \"TESTDEV \"\n"
    ".popsection\n"
    ".pushsection .text\n"
    ".globl dosHookEntry\n"
    "dosHookEntry:\n"
    "pushw %bp\n"
    "movw %sp, %bp\n"
    "pushw %ax\n"
    "movw 4(%bp), %ax\n"
    "cmpw %cs:dosHookOwnSegment, %ax\n"
    "je 1f\n"
    "cmpw $0, %cs:dosHookChildSegment\n"
    "jne 4f\n"
    "movw %ax, %cs:dosHookChildSegment\n"
    "pushw %ds\n"
    "decw %ax\n"
    "movw %ax, %ds\n"
    "movw %ds:3, %ax\n"
    "popw %ds\n"
    "movw %ax, %cs:dosHookChildParagraphs\n"
    "4:\n"
    // Inside INT 24h: functions 01h to 0Ch, 30h, and 59h from DOS 3.
    "cmpb $0, %cs:dosHookInHandler\n"
    "je 1f\n"
    "movw -2(%bp), %ax\n"
    "cmpb $0x01, %ah\n"
    "jb 5f\n"
    "cmpb $0x0C, %ah\n"
    "jbe 1f\n"
    "cmpb $0x30, %ah\n"
    "je 1f\n"
    "cmpb $0x59, %ah\n"
    "jne 5f\n"
    "cmpb $3, %cs:dosHookDosMajor\n"
    "jae 1f\n"
    "5:\n"
    "cmpb $0, %cs:dosHookForbiddenSeen\n"
    "jne 1f\n"
    "movb $1, %cs:dosHookForbiddenSeen\n"
    "movb %ah, %cs:dosHookForbidden\n"
    "1:\n"
    "popw %ax\n"
    "popw %bp\n"
    "cmpb $0, %cs:dosHookArmed\n"
    "je 2f\n"
    "cmpb %cs:dosHookFunction, %ah\n"
    "jne 2f\n"
    "cmpw %cs:dosHookHandle, %bx\n"
    "je 3f\n"
    "2:\n"
    "cmpb $0, %cs:dosHookStackWanted\n"
    "je 7f\n"
    "cmpb $0, %cs:dosHookOnStack\n"
    "jne 7f\n"
    "pushw %bp\n"
    "movw %sp, %bp\n"
    "pushw %ax\n"
    "movw 4(%bp), %ax\n"
    "cmpw %cs:dosHookOwnSegment, %ax\n"
    "popw %ax\n"
    "popw %bp\n"
    "je 7f\n"
    "movb $1, %cs:dosHookOnStack\n"
    "movw %sp, %cs:dosHookCallerStack\n"
    "movw %ss, %cs:dosHookCallerStack+2\n"
    "lssw %cs:dosHookStackTop, %sp\n"
    "sti\n"
    "pushl %ecx\n"
    "movl $16384, %ecx\n"
    "8: loopl 8b\n"
    "popl %ecx\n"
    "pushfw\n"
    "lcallw *%cs:dosHookPrevious\n"
    "pushfw\n"
    "cli\n"
    "popw %cs:dosHookResultFlags\n"
    "lssw %cs:dosHookCallerStack, %sp\n"
    "movb $0, %cs:dosHookOnStack\n"
    "pushw %bp\n"
    "movw %sp, %bp\n"
    "pushw %ax\n"
    "movw %cs:dosHookResultFlags, %ax\n"
    "andw $0x08D5, %ax\n"
    "andw $0xF72A, 6(%bp)\n"
    "orw %ax, 6(%bp)\n"
    "popw %ax\n"
    "popw %bp\n"
    "iretw\n"
    "7:\n"
    "ljmpw *%cs:dosHookPrevious\n"
    "3:\n"
    "movb $0, %cs:dosHookArmed\n"
    "movb $1, %cs:dosHookRaised\n"
    "pushw %bp\n"
    "movw %sp, %bp\n"
    "pushw 2(%bp)\n"
    "popw %cs:dosHookChildReturn\n"
    "pushw 4(%bp)\n"
    "popw %cs:dosHookChildReturn+2\n"
    "movw $dosHookChildReturnPastDos, 2(%bp)\n"
    "movw %cs, 4(%bp)\n"
    "popw %bp\n"
    "sti\n"
    "pushw %es\n"
    "pushw %ds\n"
    "pushw %bp\n"
    "pushw %di\n"
    "pushw %si\n"
    "pushw %dx\n"
    "pushw %cx\n"
    "pushw %bx\n"
    "pushw %ax\n"
    "movw %cs:dosHookErrorAx, %ax\n"
    "movw %cs:dosHookErrorDi, %di\n"
    "movw %cs, %bp\n"
    "movw $dosHookDevice, %si\n"
    "movb $1, %cs:dosHookInHandler\n"
    "int $0x24\n"
    "movb $0, %cs:dosHookInHandler\n"
    "movb %al, %cs:dosHookAction\n"
    "movb $1, %cs:dosHookReturned\n"
    "cmpb $0, %cs:dosHookAnswersOffered\n"
    "je 10f\n"
    "cmpb $0, %al\n"
    "jne 11f\n"
    "testb $0x20, %cs:dosHookErrorAx+1\n"
    "jnz 10f\n"
    "movb $3, %al\n"
    "11:\n"
    "cmpb $3, %al\n"
    "jne 12f\n"
    "testb $0x08, %cs:dosHookErrorAx+1\n"
    "jnz 10f\n"
    "movb $2, %al\n"
    "12:\n"
    "cmpb $1, %al\n"
    "jne 10f\n"
    "testb $0x10, %cs:dosHookErrorAx+1\n"
    "jnz 10f\n"
    "movb $2, %al\n"
    "10:\n"
    "movb %al, %cs:dosHookTaken\n"
    "popw %ax\n"
    "popw %bx\n"
    "popw %cx\n"
    "popw %dx\n"
    "popw %si\n"
    "popw %di\n"
    "popw %bp\n"
    "popw %ds\n"
    "popw %es\n"
    "pushw %bp\n"
    "movw %sp, %bp\n"
    "pushw %cs:dosHookChildReturn\n"
    "popw 2(%bp)\n"
    "pushw %cs:dosHookChildReturn+2\n"
    "popw 4(%bp)\n"
    "cmpb $2, %cs:dosHookTaken\n"
    "jne 13f\n"
    "popw %bp\n"
    "movw $0x4C00, %ax\n"
    "ljmpw *%cs:dosHookPrevious\n"
    "13:\n"
    "cmpb $0, %cs:dosHookTaken\n"
    "je 6f\n"
    "orw $1, 6(%bp)\n"
    "popw %bp\n"
    "movw $0x53, %ax\n"
    "iretw\n"
    "6:\n"
    "andw $0xFFFE, 6(%bp)\n"
    "popw %bp\n"
    "movw %cx, %ax\n"
    "iretw\n"
    "dosHookChildReturnPastDos:\n"
    "movb $0, %cs:dosHookInHandler\n"
    "movb $1, %cs:dosHookPastDos\n"
    "ljmpw *%cs:dosHookChildReturn\n"
    ".popsection\n"
    ".pushsection .bss\n"
    ".balign 16\n"
    "dosHookStack: .skip 1024\n"
    ".popsection\n");

namespace tool::dos_hook {

namespace {
constexpr uint8_t dosVector = 0x21;
}  // namespace

void install() {
    dosHookOwnSegment = pc::programSegment();
    auto version = pc::registersWith(0x3000);
    callDos(version);
    dosHookDosMajor = pc::lowByte(version.ax);
    const uint8_t minor = pc::highByte(version.ax);
    dosHookAnswersOffered = dosHookDosMajor > 3 || (dosHookDosMajor == 3 && minor >= 10);
    const uint16_t flags = pc::disableInterrupts();
    dosHookPrevious = pc::readVector(dosVector);
    pc::writeVector(dosVector, pc::programAddress(dosHookEntry));
    pc::restoreInterruptFlag(flags);
}

void runDosOnOwnStack() {
    for (uint16_t i = 0; i < dosStackBytes; ++i) {
        dosHookStack[i] = dosStackFill;
    }
    dosHookStackTop = {static_cast<uint16_t>(pc::nearOffset(dosHookStack) + dosStackBytes),
                       pc::programSegment()};
    dosHookStackWanted = 1;
}

uint16_t dosStackUsed() {
    uint16_t untouched = 0;
    while (untouched < dosStackBytes && dosHookStack[untouched] == dosStackFill) {
        ++untouched;
    }
    return static_cast<uint16_t>(dosStackBytes - untouched);
}

void uninstall() {
    const uint16_t flags = pc::disableInterrupts();
    pc::writeVector(dosVector, dosHookPrevious);
    pc::restoreInterruptFlag(flags);
}

void arm(const CriticalError& error) {
    dosHookFunction = error.onWrite ? 0x40 : 0x3F;
    dosHookHandle = error.onWrite ? 1 : 0;
    // AH: bit 7 a character device (or a bad allocation table), bits 3 to 5
    // the answers allowed (Fail, Retry, Ignore; from DOS 3.1), bits 1 and 2
    // the area of a disk (3: data), bit 0 a write. AL: the drive.
    const uint16_t device = error.characterDevice ? 0x80 : 0x06;
    const uint16_t allowed = error.allowedAnswers & answer::all;
    const uint16_t write = error.onWrite ? 0x01 : 0x00;
    dosHookErrorAx =
        static_cast<uint16_t>((device | allowed | write) << 8 | (error.characterDevice ? 0 : 2));
    dosHookErrorDi = error.code;
    dosHookArmed = 1;
}

Findings findings() {
    return {dosHookChildSegment, dosHookChildParagraphs, dosHookRaised != 0, dosHookReturned != 0,
            dosHookAction, dosHookPastDos != 0, dosHookForbiddenSeen != 0, dosHookForbidden};
}

}  // namespace tool::dos_hook
