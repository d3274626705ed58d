// The 8259 interrupt controllers: the master at ports 20h and 21h, the slave
// of an AT at A0h, and the commands and mask bits the host uses.
#pragma once

#include <cstdint>

#include "platform/dos/pc.h"

namespace dos_host::interrupt_controller {

namespace port {
inline constexpr uint16_t masterCommand = 0x20;
inline constexpr uint16_t masterMask = 0x21;
inline constexpr uint16_t slaveCommand = 0xA0;
}  // namespace port

inline constexpr uint8_t endOfInterrupt = 0x20;
// OCW3: what the command port reads back, the in-service or the request
// register.
inline constexpr uint8_t readInService = 0x0B;
inline constexpr uint8_t readRequest = 0x0A;
inline constexpr uint8_t levels = 8;

// Bits of the master's mask.
inline constexpr uint8_t timerBit = 0x01;    // IRQ 0
inline constexpr uint8_t cascadeBit = 0x04;  // IRQ 2, the slave's

inline void mask(uint8_t bits) {
    pc::outByte(port::masterMask, static_cast<uint8_t>(pc::inByte(port::masterMask) | bits));
}
inline void unmask(uint8_t bits) {
    pc::outByte(port::masterMask, static_cast<uint8_t>(pc::inByte(port::masterMask) & ~bits));
}

}  // namespace dos_host::interrupt_controller
