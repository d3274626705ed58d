// The adapter is found by the first video BIOS function that answers: the
// video state of the MCGA and VGA (INT 10h 1Bh), the EGA information (12h,
// BL = 10h), and otherwise the equipment byte, with a Hercules driver's
// answer to INT 10h EFh telling a Hercules card from a monochrome adapter.
#include "platform/dos/adapter_detection.h"

#include "platform/dos/video_bios.h"

namespace dos_host {
namespace {

using pc::bytePair;
using pc::highByte;
using pc::lowByte;
using pc::nearOffset;
using platform::display::Adapter;
using platform::display::AdapterKind;
using platform::display::DisplayKind;

// Video memory when the BIOS does not say.
constexpr uint16_t unknownMemoryKb = 16;

uint16_t memoryKb(uint8_t code) { return static_cast<uint16_t>((code + 1) * 64); }

// INT 10h 1Bh fills a 64-byte state record: bytes 0 to 3 point to the static
// functionality table, whose byte 2 has bit 2 set when mode 12h exists (a
// VGA, not an MCGA); byte 31h is the video memory code.
bool probeVideoState(Adapter& found) {
    uint8_t state[64] = {};
    const pc::Registers r = callVideoBios(0x1B00, 0, 0, 0, nearOffset(state));
    if (lowByte(r.ax) != 0x1B) return false;
    const uint16_t tableOffset = bytePair(state[1], state[0]);
    const uint16_t tableSegment = bytePair(state[3], state[2]);
    const bool mode12h =
        (pc::peekByte(tableSegment, static_cast<uint16_t>(tableOffset + 2)) & 0x04) != 0;
    found = {mode12h ? AdapterKind::Vga : AdapterKind::Mcga, DisplayKind::Analogue, mode12h,
             memoryKb(state[0x31])};
    return true;
}

// INT 10h 12h, BL = 10h: an EGA clears bits 2 to 7 of BL (its memory code)
// and says in BH whether it drives the monochrome display, which must agree
// with the equipment byte. The low four bits of CL are its switch settings.
bool probeEga(uint8_t equipment, Adapter& found) {
    const pc::Registers r = callVideoBios(0x1200, 0x0010);
    const uint8_t memoryCode = lowByte(r.bx);
    if ((memoryCode & 0xFC) != 0) return false;
    const uint8_t monochrome = monochromeEquipment(equipment) ? 1 : 0;
    if (highByte(r.bx) != monochrome) return false;
    const uint8_t switches = lowByte(r.cx) & 0x0F;
    const DisplayKind display = switches < 9    ? DisplayKind::Colour200
                                : switches == 9 ? DisplayKind::Enhanced350
                                                : DisplayKind::Monochrome;
    found = {AdapterKind::Ega, display, true, memoryKb(memoryCode)};
    return true;
}

// A Hercules video driver answers INT 10h EFh by changing DL.
bool herculesDriverAnswers() {
    const pc::Registers r = callVideoBios(0xEF00, 0, 0, 0x00FF);
    return lowByte(r.dx) != 0xFF;
}

}  // namespace

Adapter probeAdapter() {
    const uint8_t equipment = pc::peekByte(biosDataSegment, bios_data::equipment);
    Adapter found{};
    if (probeVideoState(found) || probeEga(equipment, found)) return found;
    if (monochromeEquipment(equipment)) {
        const AdapterKind kind = herculesDriverAnswers() ? AdapterKind::Hercules : AdapterKind::Mda;
        return {kind, DisplayKind::Monochrome, false, unknownMemoryKb};
    }
    return {AdapterKind::Cga, DisplayKind::Colour200, false, unknownMemoryKb};
}

}  // namespace dos_host
