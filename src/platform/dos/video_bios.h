// The video BIOS (INT 10h) and the fields of the BIOS data area that the
// display reads and writes.
#pragma once

#include <cstdint>

#include "platform/dos/pc.h"

namespace dos_host {

inline constexpr uint16_t biosDataSegment = 0x0040;

// Offsets in the BIOS data area.
namespace bios_data {
inline constexpr uint16_t equipment = 0x10;
inline constexpr uint16_t videoMode = 0x49;
inline constexpr uint16_t columns = 0x4A;       // word
inline constexpr uint16_t pageSize = 0x4C;      // word, bytes per page
inline constexpr uint16_t pageStart = 0x4E;     // word, offset of the shown page
inline constexpr uint16_t cursorWords = 0x50;   // a word per page: column low, row high
inline constexpr uint16_t activePage = 0x62;
inline constexpr uint16_t crtcPort = 0x63;      // word, CRTC index port
}  // namespace bios_data

inline uint8_t lowByte(uint16_t value) { return static_cast<uint8_t>(value); }
inline uint8_t highByte(uint16_t value) { return static_cast<uint8_t>(value >> 8); }
inline uint16_t bytePair(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>((unsigned{high} << 8) | low);
}

// The offset of an object of the program in its segment (CS = DS = ES = SS).
inline uint16_t nearOffset(const void* object) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

// INT 10h with the given registers. ES names the program's segment, so a
// buffer of the program is passed by its near offset alone.
inline pc::Registers callVideoBios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                                   uint16_t dx = 0, uint16_t di = 0) {
    pc::Registers r = pc::registersWith(ax);
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.di = di;
    pc::callInterrupt(0x10, r);
    return r;
}

// Bits 4 and 5 of the equipment byte both set: the monochrome adapter's
// 80-column display is the initial one.
inline bool monochromeEquipment(uint8_t equipment) { return (equipment & 0x30) == 0x30; }

}  // namespace dos_host
