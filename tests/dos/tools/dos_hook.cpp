#include "dos_hook.h"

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
extern uint8_t dosHookAction;
}

// Calls that do not concern the hook go on to DOS with every register and
// flag as the caller left them. A raised error that comes back from its
// handler fails the call with carry set and error 53h (fail on INT 24h).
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
    "dosHookAction: .byte 0\n"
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
    "jne 1f\n"
    "movw %ax, %cs:dosHookChildSegment\n"
    "pushw %ds\n"
    "decw %ax\n"
    "movw %ax, %ds\n"
    "movw %ds:3, %ax\n"
    "popw %ds\n"
    "movw %ax, %cs:dosHookChildParagraphs\n"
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
    "ljmpw *%cs:dosHookPrevious\n"
    "3:\n"
    "movb $0, %cs:dosHookArmed\n"
    "movb $1, %cs:dosHookRaised\n"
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
    "int $0x24\n"
    "movb %al, %cs:dosHookAction\n"
    "movb $1, %cs:dosHookReturned\n"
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
    "orw $1, 6(%bp)\n"
    "popw %bp\n"
    "movw $0x53, %ax\n"
    "iretw\n"
    ".popsection\n");

namespace tool::dos_hook {

namespace {
constexpr uint8_t dosVector = 0x21;
}  // namespace

void install() {
    dosHookOwnSegment = pc::programSegment();
    const uint16_t flags = pc::disableInterrupts();
    dosHookPrevious = pc::readVector(dosVector);
    pc::writeVector(dosVector, {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dosHookEntry)),
                                pc::programSegment()});
    pc::restoreInterruptFlag(flags);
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
    // the answers allowed (Fail, Retry, Ignore: all, as from DOS 3.1), bits
    // 1 and 2 the area of a disk (3: data), bit 0 a write. AL: the drive.
    const uint16_t device = error.characterDevice ? 0x80 : 0x06;
    const uint16_t allowed = 0x38;
    const uint16_t write = error.onWrite ? 0x01 : 0x00;
    dosHookErrorAx =
        static_cast<uint16_t>((device | allowed | write) << 8 | (error.characterDevice ? 0 : 2));
    dosHookErrorDi = error.code;
    dosHookArmed = 1;
}

Findings findings() {
    return {dosHookChildSegment, dosHookChildParagraphs, dosHookRaised != 0, dosHookReturned != 0,
            dosHookAction};
}

}  // namespace tool::dos_hook
