#include "command_line.h"

#include "platform/dos/pc.h"

namespace tool {

CommandLine::CommandLine() {
    const uint16_t psp = pc::programSegment();
    length_ = pc::peekByte(psp, 0x80);
    if (length_ > 126) {
        length_ = 126;
    }
    for (uint8_t i = 0; i < length_; ++i) {
        text_[i] = pc::peekByte(psp, static_cast<uint16_t>(0x81 + i));
    }
    word_[0] = '\0';
}

bool CommandLine::next() {
    while (position_ < length_ && (text_[position_] == ' ' || text_[position_] == '\t')) {
        ++position_;
    }
    if (position_ >= length_ || text_[position_] == '\r') {
        word_[0] = '\0';
        return false;
    }
    uint8_t length = 0;
    while (position_ < length_ && text_[position_] != ' ' && text_[position_] != '\t' &&
           text_[position_] != '\r') {
        word_[length++] = static_cast<char>(text_[position_++]);
    }
    word_[length] = '\0';
    return true;
}

CommandLine::CommandTail CommandLine::restAsCommandTail() {
    CommandTail tail{};
    uint8_t length = 0;
    while (position_ < length_ && text_[position_] != '\r') {
        tail.bytes[1 + length++] = text_[position_++];
    }
    tail.bytes[0] = length;
    tail.bytes[1 + length] = '\r';
    return tail;
}

bool hasPrefix(const char* word, const char* prefix, const char*& value) {
    for (; *prefix != '\0'; ++word, ++prefix) {
        char c = *word;
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != *prefix) {
            return false;
        }
    }
    value = word;
    return true;
}

namespace {

int digitValue(char c, unsigned base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

bool parseNumber(const char* text, unsigned base, uint16_t& value, const char*& end) {
    uint32_t number = 0;
    const char* at = text;
    for (int digit; (digit = digitValue(*at, base)) >= 0; ++at) {
        number = number * base + static_cast<uint32_t>(digit);
        if (number > 0xFFFF) {
            return false;
        }
    }
    value = static_cast<uint16_t>(number);
    end = at;
    return at != text;
}

}  // namespace

bool parseHex(const char* text, uint16_t& value, const char*& end) {
    return parseNumber(text, 16, value, end);
}

bool parseDecimal(const char* text, uint16_t& value, const char*& end) {
    return parseNumber(text, 10, value, end);
}

}  // namespace tool
