// DUMP [/F] [/C:row,column] [/B] NAME
//
// Writes NAME.DMP: what a test needs to know of the screen and the machine
// after a program has run. Before anything is recorded, /F fills the whole
// screen with a pattern (see patternCell), /C places the cursor (rows and
// columns from 1) and /B turns DOS break checking on.
//
// NAME.DMP holds, in this order: the header below, the interrupt vector
// table (1024 bytes) and the displayed page's cells, rows x columns words
// of character and attribute.
#include <cstdint>

#include "command_line.h"
#include "dos_calls.h"
#include "platform/dos/pc.h"
#include "platform/dos/runtime/image.h"

namespace {

struct [[gnu::packed]] DumpHeader {
    char magic[4];  // "DUMP"
    uint8_t mode;
    uint8_t columns;
    uint8_t rows;
    uint8_t page;
    uint16_t pageOffset;
    uint16_t videoSegment;
    // From INT 10h function 03h, counted from 1.
    uint8_t cursorRow;
    uint8_t cursorColumn;
    uint8_t cursorStart;
    uint8_t cursorEnd;
    uint8_t equipment;
    uint8_t speakerPort;    // port 61h
    uint8_t interruptMask;  // port 21h
    uint8_t breakChecking;  // INT 21h function 3300h
    // The highest count of timer channel 0 read over two clock ticks: the
    // reload value the channel runs with, less a little.
    uint16_t timerHighestCount;
    uint8_t clockTicksSeen;  // 0 or 1 when the clock stood still
    uint8_t keysWaiting;     // entries in the BIOS keyboard buffer
    uint16_t keys[8];        // the first of them
};
static_assert(sizeof(DumpHeader) == 40);

constexpr uint16_t bios = 0x40;

uint8_t screenRows() {
    const uint8_t lastRow = pc::peekByte(bios, 0x84);
    return lastRow == 0 ? 25 : static_cast<uint8_t>(lastRow + 1);
}

uint16_t videoSegment(uint8_t mode) { return mode == 7 ? 0xB000 : 0xB800; }

// The pattern /F writes: a letter that depends on row and column, so that a
// row moved by scrolling or a cell overwritten shows, in an attribute that
// the program under test never uses (yellow on blue).
uint16_t patternCell(uint8_t row, uint8_t column) {
    const auto character = static_cast<uint16_t>('A' + (row * 3 + column) % 26);
    return static_cast<uint16_t>(0x1E00 | character);
}

void fillScreen(uint8_t columns, uint8_t rows, uint16_t segment, uint16_t pageOffset) {
    for (uint8_t row = 1; row <= rows; ++row) {
        for (uint8_t column = 1; column <= columns; ++column) {
            const auto cell = static_cast<uint16_t>(pageOffset + ((row - 1) * columns + column - 1) * 2);
            pc::pokeWord(segment, cell, patternCell(row, column));
        }
    }
}

void placeCursor(uint8_t page, uint8_t row, uint8_t column) {
    pc::Registers r{};
    r.ax = 0x0200;
    r.bx = static_cast<uint16_t>(page << 8);
    r.dx = static_cast<uint16_t>(((row - 1) << 8) | (column - 1));
    pc::callInterrupt(0x10, r);
}

void recordTimer(DumpHeader& header) {
    pc::enableInterrupts();
    uint16_t highest = 0;
    uint16_t clock = pc::peekWord(bios, 0x6C);
    uint8_t ticks = 0;
    for (uint16_t sample = 0; sample < 40000 && ticks < 2; ++sample) {
        const uint16_t flags = pc::disableInterrupts();
        pc::outByte(0x43, 0x00);
        const uint8_t low = pc::inByte(0x40);
        const uint8_t high = pc::inByte(0x40);
        pc::restoreInterruptFlag(flags);
        const auto count = static_cast<uint16_t>(high << 8 | low);
        if (count > highest) {
            highest = count;
        }
        const uint16_t now = pc::peekWord(bios, 0x6C);
        if (now != clock) {
            clock = now;
            ++ticks;
        }
    }
    header.timerHighestCount = highest;
    header.clockTicksSeen = ticks;
}

void recordKeyboardBuffer(DumpHeader& header) {
    const uint16_t start = pc::peekWord(bios, 0x80);
    const uint16_t end = pc::peekWord(bios, 0x82);
    const uint16_t tail = pc::peekWord(bios, 0x1C);
    uint16_t at = pc::peekWord(bios, 0x1A);
    header.keysWaiting = 0;
    for (uint8_t guard = 0; at != tail && guard < 64; ++guard) {
        if (header.keysWaiting < 8) {
            header.keys[header.keysWaiting] = pc::peekWord(bios, at);
        }
        ++header.keysWaiting;
        at = static_cast<uint16_t>(at + 2);
        if (at >= end) {
            at = start;
        }
    }
}

void record(DumpHeader& header) {
    header.magic[0] = 'D';
    header.magic[1] = 'U';
    header.magic[2] = 'M';
    header.magic[3] = 'P';
    header.mode = pc::peekByte(bios, 0x49);
    header.columns = pc::peekByte(bios, 0x4A);
    header.rows = screenRows();
    header.page = pc::peekByte(bios, 0x62);
    header.pageOffset = pc::peekWord(bios, 0x4E);
    header.videoSegment = videoSegment(header.mode);

    pc::Registers r{};
    r.ax = 0x0300;
    r.bx = static_cast<uint16_t>(header.page << 8);
    pc::callInterrupt(0x10, r);
    header.cursorRow = static_cast<uint8_t>((r.dx >> 8) + 1);
    header.cursorColumn = static_cast<uint8_t>((r.dx & 0xFF) + 1);
    header.cursorStart = static_cast<uint8_t>(r.cx >> 8);
    header.cursorEnd = static_cast<uint8_t>(r.cx & 0xFF);

    header.equipment = pc::peekByte(bios, 0x10);
    header.speakerPort = pc::inByte(0x61);
    header.interruptMask = pc::inByte(0x21);
    auto dos = pc::registersWith(0x3300);
    tool::callDos(dos);
    header.breakChecking = static_cast<uint8_t>(dos.dx & 0xFF);
    recordTimer(header);
    recordKeyboardBuffer(header);
}

bool parseCursor(const char* text, uint8_t& row, uint8_t& column) {
    uint16_t r = 0;
    uint16_t c = 0;
    const char* end = text;
    if (!tool::parseDecimal(text, r, end) || *end != ',' || !tool::parseDecimal(end + 1, c, end) ||
        *end != '\0' || r < 1 || r > 50 || c < 1 || c > 80) {
        return false;
    }
    row = static_cast<uint8_t>(r);
    column = static_cast<uint8_t>(c);
    return true;
}

[[noreturn]] void usage() {
    tool::writeText("usage: DUMP [/F] [/C:row,column] [/B] NAME\r\n");
    tool::exitProcess(2);
}

DumpHeader header;
char fileName[16];

}  // namespace

extern "C" void dosMain() {
    tool::CommandLine line;
    bool fill = false;
    bool breakOn = false;
    uint8_t cursorRow = 0;
    uint8_t cursorColumn = 0;
    const char* name = nullptr;
    while (line.next()) {
        const char* value = nullptr;
        if (tool::hasPrefix(line.word(), "/F", value) && *value == '\0') {
            fill = true;
        } else if (tool::hasPrefix(line.word(), "/B", value) && *value == '\0') {
            breakOn = true;
        } else if (tool::hasPrefix(line.word(), "/C:", value)) {
            if (!parseCursor(value, cursorRow, cursorColumn)) {
                usage();
            }
        } else if (name == nullptr && line.word()[0] != '/') {
            uint8_t length = 0;
            for (const char* c = line.word(); *c != '\0' && length < 8; ++c) {
                fileName[length++] = *c;
            }
            for (const char* c = ".DMP"; *c != '\0'; ++c) {
                fileName[length++] = *c;
            }
            fileName[length] = '\0';
            name = fileName;
        } else {
            usage();
        }
    }
    if (name == nullptr) {
        usage();
    }

    const uint8_t mode = pc::peekByte(bios, 0x49);
    if (fill) {
        fillScreen(pc::peekByte(bios, 0x4A), screenRows(), videoSegment(mode), pc::peekWord(bios, 0x4E));
    }
    if (cursorRow != 0) {
        placeCursor(pc::peekByte(bios, 0x62), cursorRow, cursorColumn);
    }
    if (breakOn) {
        auto r = pc::registersWith(0x3301);
        r.dx = 1;
        tool::callDos(r);
    }
    record(header);

    const int32_t file = tool::createFile(name);
    if (file < 0) {
        tool::writeText("DUMP: cannot create the file\r\n");
        tool::exitProcess(1);
    }
    const auto handle = static_cast<uint16_t>(file);
    const auto cellBytes = static_cast<uint16_t>(header.rows * header.columns * 2);
    const bool written = tool::writeFile(handle, &header, sizeof header) &&
                         tool::writeFarBytes(handle, 0, 0, 1024) &&
                         tool::writeFarBytes(handle, header.videoSegment, header.pageOffset, cellBytes);
    tool::closeFile(handle);
    if (!written) {
        tool::writeText("DUMP: cannot write the file\r\n");
        tool::exitProcess(1);
    }
    tool::exitProcess(0);
}
