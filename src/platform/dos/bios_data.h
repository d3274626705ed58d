// The fields of the BIOS data area at 0040:0000 that the host reads and
// writes.
#pragma once

#include <cstdint>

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
inline constexpr uint16_t clockTicks = 0x6C;    // word, low half of the count of clock ticks
inline constexpr uint16_t keyboardFlags = 0x96; // bit 4: an enhanced keyboard

}  // namespace bios_data

}  // namespace dos_host
