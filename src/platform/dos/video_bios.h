// The video BIOS (INT 10h), beside the fields of the BIOS data area that the
// display reads and writes.
#pragma once

#include <cstdint>

#include "platform/dos/bios_data.h"
#include "platform/dos/pc.h"

namespace dos_host {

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
