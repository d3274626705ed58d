#include "timer_watch.h"

#include "platform/dos/pc.h"

namespace tool::timer_watch {
namespace {

constexpr uint16_t interruptCommand = 0x20;
constexpr uint8_t readRequestRegister = 0x0A;  // OCW3
constexpr uint8_t timerRequest = 0x01;         // IRQ 0
constexpr uint8_t timerVector = 0x08;

pc::FarPointer biosTimerHandler;

}  // namespace

void recordBiosHandler() { biosTimerHandler = pc::readVector(timerVector); }

bool childHoldsTimer() {
    const pc::FarPointer handler = pc::readVector(timerVector);
    return handler.offset != biosTimerHandler.offset || handler.segment != biosTimerHandler.segment;
}

bool timerRequested() {
    pc::outByte(interruptCommand, readRequestRegister);
    return (pc::inByte(interruptCommand) & timerRequest) != 0;
}

}  // namespace tool::timer_watch
