#include "text_line.h"

namespace tool {

TextLine& TextLine::character(char c) {
    if (length_ < sizeof bytes_) {
        bytes_[length_++] = c;
    }
    return *this;
}

TextLine& TextLine::text(const char* text) {
    for (; *text != '\0'; ++text) {
        character(*text);
    }
    return *this;
}

TextLine& TextLine::hex(uint16_t value, uint8_t digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        character("0123456789ABCDEF"[(value >> shift) & 0xF]);
    }
    return *this;
}

TextLine& TextLine::decimal(uint16_t value) {
    char digits[5];
    uint8_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value != 0);
    while (count > 0) {
        character(digits[--count]);
    }
    return *this;
}

}  // namespace tool
