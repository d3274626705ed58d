// Message identifiers: high byte the message group, low byte the number.
// Run-time errors are raised with high byte 0 and looked up under group 10h.
#pragma once

#include <cstdint>

using ErrorCode = uint16_t;

namespace errors {
inline constexpr ErrorCode IllegalFunctionCall = 5;
inline constexpr ErrorCode Overflow = 6;
inline constexpr ErrorCode OutOfMemory = 7;
inline constexpr ErrorCode DivisionByZero = 11;
inline constexpr ErrorCode DeviceTimeout = 24;
inline constexpr ErrorCode DeviceFault = 25;
inline constexpr ErrorCode OutOfPaper = 27;
inline constexpr ErrorCode DeviceIoError = 57;
inline constexpr ErrorCode DeviceUnavailable = 68;
inline constexpr ErrorCode PermissionDenied = 70;
inline constexpr ErrorCode DiskNotReady = 71;
inline constexpr ErrorCode DiskMediaError = 72;
inline constexpr ErrorCode UnprintableError = 0x10FF;

inline constexpr ErrorCode HitAnyKey = 0x8007;
inline constexpr ErrorCode InPiece = 0x8008;
inline constexpr ErrorCode ModulePiece = 0x800B;
inline constexpr ErrorCode AtAddressPiece = 0x800C;

// Codes from here on are reported without a location.
inline constexpr ErrorCode FirstUnlocated = 0x9400;
// Codes from here on are start-up failures: message alone, services not shut down.
inline constexpr ErrorCode FirstStartUpFailure = 0x9800;
inline constexpr ErrorCode RequiresDos210 = 0x9800;
inline constexpr ErrorCode StartUpOutOfMemory = 0x9802;
inline constexpr ErrorCode MemoryArenaError = 0x9803;
inline constexpr ErrorCode FarHeapCorrupt = 0x9804;

inline constexpr ErrorCode LowLevelHeading = 0x9AFF;
inline constexpr ErrorCode FloatingPointNotLoaded = 0x9A02;
inline constexpr ErrorCode IntegerDivideByZero = 0x9A03;
}  // namespace errors
