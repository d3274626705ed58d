// The command line DOS left in the program segment prefix (byte 80h its
// length, the text from 81h), taken word by word.
#pragma once

#include <cstdint>

namespace tool {

class CommandLine {
public:
    CommandLine();

    // The next word, separated by blanks; false when none is left. The word
    // is kept until the next call.
    bool next();
    const char* word() const { return word_; }
    // The rest of the line after the current word, as the command tail of a
    // child program: its length, the text, 0Dh.
    struct CommandTail {
        uint8_t bytes[128];
    };
    CommandTail restAsCommandTail();

private:
    uint8_t text_[128];
    uint8_t length_;
    uint8_t position_ = 0;
    char word_[128];
};

// "/X:" options: true when `word` starts with `prefix`; `value` then points
// past it.
bool hasPrefix(const char* word, const char* prefix, const char*& value);

// Numbers in an option; false when the text is not one, or is too large.
// `end` points past the digits.
bool parseHex(const char* text, uint16_t& value, const char*& end);
bool parseDecimal(const char* text, uint16_t& value, const char*& end);

}  // namespace tool
