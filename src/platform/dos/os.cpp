// The DOS calls: INT 21h, and INT 20h for DOS 1. Every call goes through
// callDos, which hands a critical error that DOS raised during the call to
// the trap handler before the caller sees the call return.
#include "platform/os.h"

#include "platform/dos/critical_error.h"
#include "platform/dos/pc.h"
#include "platform/dos/runtime/image.h"

namespace platform::os {
namespace {

constexpr uint8_t dosInterrupt = 0x21;
constexpr uint16_t stdinHandle = 0;
constexpr uint16_t stdoutHandle = 1;

// What a call's wrapper learns from DOS: the registers, whether DOS said the
// call failed (carry), and whether a critical error ended it.
struct DosCall {
    pc::Registers registers;
    bool failed;
    bool criticalError;
};

DosCall callDos(pc::Registers r) {
    pc::callInterrupt(dosInterrupt, r);
    const bool failed = (r.flags & pc::carryFlag) != 0;
    const bool criticalError = dos_host::handleCriticalError();
    return {r, failed, criticalError};
}

// The program keeps its segment up to __block_end; the paragraphs above it
// are what DOS gets back, and where the sound queue block then lands.
uint16_t keptParagraphs() { return static_cast<uint16_t>(pc::nearOffset(__block_end) / 16); }

bool withinProgramSegment(uint16_t segment, uint16_t paragraphs) {
    const uint16_t program = pc::programSegment();
    return segment >= program && segment - program <= 0x1000 - paragraphs;
}

uint16_t releaseSegment(uint16_t segment) {
    pc::Registers r = pc::registersWith(0x4900);
    r.es = segment;
    const DosCall call = callDos(r);
    return call.failed ? call.registers.ax : 0;
}

// Function 4Ah asked for the most paragraphs answers with what it can give.
void growToFreeSpace(uint16_t segment) {
    pc::Registers r = pc::registersWith(0x4A00);
    r.es = segment;
    r.bx = 0xFFFF;
    const DosCall probe = callDos(r);
    if (!probe.failed) return;
    r = pc::registersWith(0x4A00);
    r.es = segment;
    r.bx = probe.registers.bx;
    callDos(r);
}

}  // namespace

Version version() {
    const DosCall call = callDos(pc::registersWith(0x3000));
    return {static_cast<uint8_t>(call.registers.ax & 0xFF),
            static_cast<uint8_t>(call.registers.ax >> 8)};
}

void shrinkProgramBlock() {
    pc::Registers r = pc::registersWith(0x4A00);
    r.bx = keptParagraphs();
    callDos(r);
}

uint16_t deviceInformation(uint8_t handle) {
    pc::Registers r = pc::registersWith(0x4400);
    r.bx = handle;
    return callDos(r).registers.dx;
}

bool breakChecking() { return (callDos(pc::registersWith(0x3300)).registers.dx & 0xFF) != 0; }

void setBreakChecking(bool on) {
    pc::Registers r = pc::registersWith(0x3301);
    r.dx = on ? 1 : 0;
    callDos(r);
}

// Function 06h reads a key instead when given FFh; that byte goes through
// function 40h, to the same standard output.
void writeCharacter(uint8_t character) {
    if (character == 0xFF) {
        writeBytes(&character, 1);
        return;
    }
    pc::Registers r = pc::registersWith(0x0600);
    r.dx = character;
    callDos(r);
}

void writeBytes(const uint8_t* bytes, uint16_t count) {
    pc::Registers r = pc::registersWith(0x4000);
    r.bx = stdoutHandle;
    r.cx = count;
    r.dx = pc::nearOffset(bytes);
    callDos(r);
}

ReadResult readStdinByte() {
    uint8_t byte = 0;
    pc::Registers r = pc::registersWith(0x3F00);
    r.bx = stdinHandle;
    r.cx = 1;
    r.dx = pc::nearOffset(&byte);
    const DosCall call = callDos(r);
    if (call.failed || call.criticalError) return {ReadStatus::Failed, 0};
    if (call.registers.ax == 0) return {ReadStatus::End, 0};
    return {ReadStatus::Byte, byte};
}

uint8_t flushAndReadKey() {
    return static_cast<uint8_t>(callDos(pc::registersWith(0x0C07)).registers.ax & 0xFF);
}

// The queue's users address the block by a near pointer, so it must lie
// within the program's segment: DOS puts it just above the program's block,
// in the last paragraphs of the segment, unless a free block lower in memory
// comes first. Such a block is held, grown to all of its free space, while
// DOS is asked again; the blocks held are given back at the end. With no
// block inside the segment to be had, there is no memory for the queue.
Allocation allocate(uint16_t paragraphs) {
    constexpr uint8_t heldLimit = 16;
    uint16_t held[heldLimit];
    uint8_t heldCount = 0;
    Allocation result{nullptr, error::insufficientMemory};
    for (;;) {
        pc::Registers r = pc::registersWith(0x4800);
        r.bx = paragraphs;
        const DosCall call = callDos(r);
        if (call.failed) {
            result.error = call.registers.ax;
            break;
        }
        const uint16_t segment = call.registers.ax;
        if (withinProgramSegment(segment, paragraphs)) {
            const auto offset = static_cast<uintptr_t>((segment - pc::programSegment()) * 16U);
            result = {reinterpret_cast<uint8_t*>(offset), 0};
            break;
        }
        if (heldCount == heldLimit) {
            releaseSegment(segment);
            break;
        }
        held[heldCount++] = segment;
        growToFreeSpace(segment);
    }
    while (heldCount > 0) releaseSegment(held[--heldCount]);
    return result;
}

uint16_t release(uint8_t* block) {
    return releaseSegment(static_cast<uint16_t>(pc::programSegment() + pc::nearOffset(block) / 16));
}

void resetDisks() { callDos(pc::registersWith(0x0D00)); }

uint16_t extendedError() {
    uint16_t code = 0;
    if (dos_host::criticalExtendedError(code)) return code;
    return callDos(pc::registersWith(0x5900)).registers.ax;
}

void exitProcess(uint8_t code) {
    pc::Registers r = pc::registersWith(static_cast<uint16_t>(0x4C00 | code));
    pc::callInterrupt(dosInterrupt, r);
    __builtin_unreachable();
}

void exitWithoutCode() {
    pc::Registers r = pc::registersWith(0);
    pc::callInterrupt(0x20, r);
    __builtin_unreachable();
}

}  // namespace platform::os
