// The constant texts of the notice, in code page 437.
#pragma once

#include <cstdint>

namespace notice_texts {

inline constexpr uint16_t boxWidth = 32;
using BoxLine = uint8_t[boxWidth];

inline constexpr uint8_t topLeft = 0xDA, topRight = 0xBF, bottomLeft = 0xC0,
                         bottomRight = 0xD9, horizontal = 0xC4, vertical = 0xB3,
                         pointerRight = 0x10, pointerLeft = 0x11;

struct BoxLines {
    BoxLine lines[4];
};

constexpr BoxLines makeBox() {
    BoxLines box{};
    const auto edge = [](BoxLine& line, uint8_t left, uint8_t right) {
        line[0] = line[1] = ' ';
        line[2] = left;
        for (int i = 3; i < boxWidth - 1; ++i) line[i] = horizontal;
        line[boxWidth - 1] = right;
    };
    const auto inside = [](BoxLine& line, const char* text) {
        line[0] = line[1] = ' ';
        line[2] = vertical;
        for (int i = 3; i < boxWidth - 1; ++i) line[i] = static_cast<uint8_t>(text[i - 3]);
        line[boxWidth - 1] = vertical;
    };
    edge(box.lines[0], topLeft, topRight);
    inside(box.lines[1], "  \x10 OPERATION COMPLETED \x11   ");
    inside(box.lines[2], " Press any key to continue  ");
    edge(box.lines[3], bottomLeft, bottomRight);
    return box;
}

// Two blanks, then the box, 28 characters wide inside.
inline constexpr BoxLines box = makeBox();

// One blank, then 32 characters naming the year and the maker.
inline constexpr uint16_t makerLineLength = 33;
inline constexpr char makerLine[makerLineLength + 1] = " Copyright (C) 2026 PLIX project.";
static_assert(sizeof(makerLine) == makerLineLength + 1);

}  // namespace notice_texts
