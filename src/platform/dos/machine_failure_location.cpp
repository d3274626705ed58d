// The location a fatal report names on the PC: the program's segment and
// the offset just after the notice program's call into the services that
// failed, found in the chain of frames on the stack, or, for a trap raised
// in the notice program's own code, where the trap interrupted it.
#include "platform/dos/machine_failure_location.h"

#include "platform/dos/runtime/image.h"
#include "platform/machine.h"

namespace {

// Where a trap interrupted the program: the return address of its IRET
// frame, and the interrupted frame pointer and stack segment.
struct TrapOrigin {
    bool taken;
    pc::FarPointer address;
    uint16_t stackSegment;
    uint32_t framePointer;
};
TrapOrigin trapOrigin;

TrapOrigin interruptedAt(const pc::InterruptFrame& frame) {
    const auto frameOffset = static_cast<uint16_t>(frame.returnFrameOffset);
    return {true,
            {pc::peekWord(frame.returnFrameSegment, frameOffset),
             pc::peekWord(frame.returnFrameSegment, static_cast<uint16_t>(frameOffset + 2))},
            frame.returnFrameSegment,
            frame.ebp};
}

// The notice program's own code lies between two symbols of the linker script.
bool inNoticeCode(pc::FarPointer address) {
    return address.segment == pc::programSegment() &&
           address.offset >= pc::nearOffset(__notice_code_start) &&
           address.offset < pc::nearOffset(__notice_code_end);
}

// Every function keeps a frame (-fno-omit-frame-pointer): the caller's EBP
// at [EBP], the return address at [EBP + 4], each frame above the frame of
// the function it called; the start-up code ends the chain with EBP = 0. The
// first return address into the notice program's code is the place just
// after its call into the services. A call can be the last instruction of
// that code, so a return address may equal its end. `otherwise` when no
// frame returns there.
uint16_t noticeCallReturn(uint32_t frame, uint16_t otherwise) {
    const uint32_t last = static_cast<uint32_t>(dosStackTop) - 2 * sizeof(uint32_t);
    for (uint32_t below = 0; frame > below && frame <= last;) {
        const auto* words = reinterpret_cast<const uint32_t*>(frame);
        if (words[1] > pc::nearOffset(__notice_code_start) &&
            words[1] <= pc::nearOffset(__notice_code_end)) {
            return static_cast<uint16_t>(words[1]);
        }
        below = frame;
        frame = words[0];
    }
    return otherwise;
}

}  // namespace

namespace dos_host {

void keepTrapOrigin(const pc::InterruptFrame& frame) { trapOrigin = interruptedAt(frame); }

bool interruptedNoticeCode(const pc::InterruptFrame& frame) {
    return inNoticeCode(interruptedAt(frame).address);
}

}  // namespace dos_host

namespace platform::machine {

// After a trap the walk starts from the interrupted frame, unless the trap
// interrupted the notice program itself or code that is not the program's
// (DOS, the BIOS), whose EBP means nothing here. With no call of the notice
// program found, as for a failure before it runs, the start of its code
// stands in.
CodeAddress failureLocation(uint16_t) {
    const uint16_t segment = pc::programSegment();
    const uint16_t noticeStart = pc::nearOffset(__notice_code_start);
    if (!trapOrigin.taken) {
        return {segment, noticeCallReturn(pc::nearOffset(__builtin_frame_address(0)), noticeStart)};
    }
    if (inNoticeCode(trapOrigin.address)) return {segment, trapOrigin.address.offset};
    if (trapOrigin.address.segment != segment || trapOrigin.stackSegment != segment) {
        return {segment, noticeStart};
    }
    return {segment, noticeCallReturn(trapOrigin.framePointer, noticeStart)};
}

}  // namespace platform::machine
