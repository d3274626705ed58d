// The constant texts of the notice, in code page 437.
#pragma once

#include <cstdint>

namespace notice_texts {

inline constexpr uint16_t boxWidth = 32;
using BoxLine = uint8_t[boxWidth];

inline constexpr uint8_t topLeft = 0xDA, topRight = 0xBF, bottomLeft = 0xC0,
                         bottomRight = 0xD9, horizontal = 0xC4, vertical = 0xB3,
                         pointerRight = 0x10, pointerLeft = 0x11;

// Two blanks, then the box, 28 characters wide inside.
inline constexpr BoxLine box[4] = {
    {' ', ' ', topLeft, horizontal, horizontal, horizontal, horizontal, horizontal, horizontal,
     horizontal, horizontal, horizontal, horizontal, horizontal, horizontal, horizontal, horizontal,
     horizontal, horizontal, horizontal, horizontal, horizontal, horizontal, horizontal,
     horizontal, horizontal, horizontal, horizontal, horizontal, horizontal, topRight},
    {' ', ' ', vertical, ' ', ' ', pointerRight, ' ', 'O', 'P', 'E', 'R', 'A', 'T', 'I', 'O',
     'N', ' ', 'C', 'O', 'M', 'P', 'L', 'E', 'T', 'E', 'D', ' ', pointerLeft, ' ', ' ', ' ',
     vertical},
    {' ', ' ', vertical, ' ', 'P', 'r', 'e', 's', 's', ' ', 'a', 'n', 'y', ' ', 'k', 'e', 'y',
     ' ', 't', 'o', ' ', 'c', 'o', 'n', 't', 'i', 'n', 'u', 'e', ' ', ' ', vertical},
    {' ', ' ', bottomLeft, horizontal, horizontal, horizontal, horizontal, horizontal,
     horizontal, horizontal, horizontal, horizontal, horizontal, horizontal, horizontal,
     horizontal, horizontal, horizontal, horizontal, horizontal, horizontal, horizontal,
     horizontal, horizontal, horizontal, horizontal, horizontal, horizontal, horizontal,
     horizontal, bottomRight},
};

// One blank, then 32 characters naming the year and the maker.
inline constexpr uint16_t makerLineLength = 33;
inline constexpr char makerLine[makerLineLength + 1] = " Copyright (C) 2026 PLIX project.";
static_assert(sizeof(makerLine) == makerLineLength + 1);

}  // namespace notice_texts
