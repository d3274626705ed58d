// The interrupt vectors the host uses, and reading and setting a vector
// through DOS (functions 35h and 25h), as the host does outside its
// interrupt handlers.
#pragma once

#include <cstdint>

#include "platform/dos/pc.h"

namespace dos_host {

namespace vector {
inline constexpr uint8_t divideError = 0x00;
inline constexpr uint8_t nonMaskable = 0x02;
inline constexpr uint8_t overflow = 0x04;
inline constexpr uint8_t timer = 0x08;
inline constexpr uint8_t keyboard = 0x09;
inline constexpr uint8_t clockTick = 0x1C;
inline constexpr uint8_t criticalError = 0x24;
// The floating-point emulator's: 34h to 3Dh are taken, 3Eh only saved.
inline constexpr uint8_t firstFloatingPoint = 0x34;
inline constexpr uint8_t lastFloatingPointTaken = 0x3D;
inline constexpr uint8_t lastFloatingPointSaved = 0x3E;
inline constexpr uint8_t coprocessor = 0x75;
// The keyboard and timer vectors as start-up found them.
inline constexpr uint8_t spareKeyboard = 0xEF;
inline constexpr uint8_t spareTimer = 0xF0;
}  // namespace vector

pc::FarPointer getVector(uint8_t number);
void setVector(uint8_t number, pc::FarPointer handler);

}  // namespace dos_host
