// A line of text built up in place, for the tools' report files.
#pragma once

#include <cstdint>

namespace tool {

class TextLine {
public:
    TextLine& text(const char* text);
    TextLine& hex(uint16_t value, uint8_t digits);
    TextLine& decimal(uint16_t value);

    const char* data() const { return bytes_; }
    uint16_t length() const { return length_; }

private:
    TextLine& character(char c);

    char bytes_[160];
    uint16_t length_ = 0;
};

}  // namespace tool
