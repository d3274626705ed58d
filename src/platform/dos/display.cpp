// The text display of the PC: the video BIOS for the mode, the page, the
// cursor, scrolling, the palette and the border; the cells go straight into
// the adapter's text video memory.
#include "platform/display.h"

#include "platform/dos/adapter_detection.h"
#include "platform/dos/pc.h"
#include "platform/dos/video_bios.h"

namespace platform::display {
namespace {

using dos_host::biosDataSegment;
using dos_host::callVideoBios;
using pc::bytePair;
using pc::highByte;
using pc::lowByte;
namespace bios_data = dos_host::bios_data;

constexpr uint16_t colourTextSegment = 0xB800;
constexpr uint16_t monochromeTextSegment = 0xB000;
constexpr uint8_t monochromeTextMode = 7;

constexpr uint16_t cgaStatusPort = 0x3DA;
constexpr uint8_t cgaRetrace = 0x01;          // horizontal or vertical
constexpr uint8_t cgaVerticalRetrace = 0x08;
constexpr uint8_t crtcCursorStart = 0x0A;

// Set by the last detection: a CGA shows snow unless its video memory is
// written during a retrace.
bool storeInRetraces = false;

// The equipment byte as the first detection found it.
struct StartEquipment {
    bool recorded;
    uint8_t value;
};
StartEquipment startEquipment;

uint8_t biosVideoMode() { return pc::peekByte(biosDataSegment, bios_data::videoMode); }

// The offset of a page in video memory, as the BIOS laid the pages out for
// the mode in force.
uint16_t pageStart(uint8_t page) {
    if (pc::peekByte(biosDataSegment, bios_data::activePage) == page) {
        return pc::peekWord(biosDataSegment, bios_data::pageStart);
    }
    return static_cast<uint16_t>(page * pc::peekWord(biosDataSegment, bios_data::pageSize));
}

uint16_t cellWord(const Cell& cell) { return bytePair(cell.attribute, cell.character); }

void storeAtOnce(uint16_t segment, uint16_t offset, const Cell* cells, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        pc::pokeWord(segment, offset, cellWord(cells[i]));
        offset = static_cast<uint16_t>(offset + 2);
    }
}

// Reads of the status port before a wait for the retrace bit gives up: a
// scan line takes 64 us, the vertical blanking with its borders about 4 ms
// and a whole frame 17 ms, and a read of the port 0.5 to 1 us.
constexpr uint16_t retraceWaitReads = 0xFFFF;

// Polls the status port until its retrace bit is `set`; false when it never
// changed, as on an adapter taken for a CGA that does not report retraces.
bool waitForRetraceBit(bool set) {
    for (uint16_t reads = 0; reads < retraceWaitReads; ++reads) {
        if (((pc::inByte(cgaStatusPort) & cgaRetrace) != 0) == set) return true;
    }
    return false;
}

// Each word waits for the start of a horizontal retrace, with interrupts
// disabled so that the store follows it at once; a vertical retrace leaves
// time for the whole rest of the run. An adapter whose retrace bit does not
// move is written at once from then on.
void storeDuringRetraces(uint16_t segment, uint16_t offset, const Cell* cells, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i) {
        const uint16_t flags = pc::disableInterrupts();
        const bool vertical = (pc::inByte(cgaStatusPort) & cgaVerticalRetrace) != 0;
        if (!vertical && !(waitForRetraceBit(false) && waitForRetraceBit(true))) {
            storeInRetraces = false;
        }
        if (vertical || !storeInRetraces) {
            storeAtOnce(segment, offset, cells + i, static_cast<uint8_t>(count - i));
            pc::restoreInterruptFlag(flags);
            return;
        }
        pc::pokeWord(segment, offset, cellWord(cells[i]));
        pc::restoreInterruptFlag(flags);
        offset = static_cast<uint16_t>(offset + 2);
    }
}

// The CRTC sits at 3D4h beside a colour display, at 3B4h beside a
// monochrome one; the BIOS records which.
void writeCursorStartLine(uint8_t start) {
    const uint16_t indexPort = pc::peekWord(biosDataSegment, bios_data::crtcPort);
    const uint16_t flags = pc::disableInterrupts();
    pc::outByte(indexPort, crtcCursorStart);
    pc::outByte(static_cast<uint16_t>(indexPort + 1), start);
    pc::restoreInterruptFlag(flags);
}

}  // namespace

Adapter detectAdapter() {
    if (!startEquipment.recorded) {
        startEquipment = {true, pc::peekByte(biosDataSegment, bios_data::equipment)};
    }
    const Adapter found = dos_host::probeAdapter();
    storeInRetraces = found.adapter == AdapterKind::Cga;
    return found;
}

Mode currentMode() {
    const pc::Registers r = callVideoBios(0x0F00);
    // Bit 7 of AL only tells that the last mode set kept video memory.
    return {static_cast<uint8_t>(lowByte(r.ax) & 0x7F), highByte(r.ax), highByte(r.bx)};
}

uint8_t lastRowIndex() { return lowByte(callVideoBios(0x1130).dx); }

Cursor showPage(uint8_t page) {
    callVideoBios(bytePair(0x05, page));
    const pc::Registers r = callVideoBios(0x0300, bytePair(page, 0));
    return {highByte(r.dx), lowByte(r.dx), highByte(r.cx), lowByte(r.cx)};
}

void placeCursor(uint8_t page, uint8_t row, uint8_t column) {
    callVideoBios(0x0200, bytePair(page, 0), 0, bytePair(row, column));
}

void setCursorShape(uint8_t start, uint8_t end) {
    // Some BIOSes hang in this function unless AL holds the current mode.
    callVideoBios(bytePair(0x01, biosVideoMode()), 0, bytePair(start, end));
}

void setAdapter(const AdapterSettings& settings) {
    if (settings.setMode) {
        if (settings.scanLines != 0) callVideoBios(bytePair(0x12, settings.scanLines), 0x0030);
        callVideoBios(bytePair(0x00, settings.mode));
        if (settings.smallFont) callVideoBios(0x1112, 0x0000);
        if (settings.showPage) callVideoBios(bytePair(0x05, settings.page));
    }
    if (settings.palette != nullptr) {
        callVideoBios(0x1002, 0, 0, pc::nearOffset(settings.palette));
    }
    if (settings.setBorder) callVideoBios(0x0B00, bytePair(0x00, settings.border));
    if (settings.setCursorStartLine) writeCursorStartLine(settings.cursorStartLine);
}

bool putEquipmentBack() {
    if (pc::peekByte(biosDataSegment, bios_data::equipment) == startEquipment.value) return false;
    pc::pokeByte(biosDataSegment, bios_data::equipment, startEquipment.value);
    return true;
}

void scrollUp(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
              uint8_t attribute) {
    callVideoBios(bytePair(0x06, lines), bytePair(attribute, 0), bytePair(top, left),
                  bytePair(bottom, right));
}

void storeCells(uint8_t page, uint8_t row, uint8_t column, const Cell* cells, uint8_t count) {
    const uint16_t segment =
        biosVideoMode() == monochromeTextMode ? monochromeTextSegment : colourTextSegment;
    const uint16_t columns = pc::peekWord(biosDataSegment, bios_data::columns);
    const auto offset =
        static_cast<uint16_t>(pageStart(page) + (row * columns + column) * 2u);
    if (storeInRetraces) {
        storeDuringRetraces(segment, offset, cells, count);
    } else {
        storeAtOnce(segment, offset, cells, count);
    }
    pc::pokeWord(biosDataSegment, static_cast<uint16_t>(bios_data::cursorWords + 2 * page),
                 bytePair(row, static_cast<uint8_t>(column + count)));
}

}  // namespace platform::display
