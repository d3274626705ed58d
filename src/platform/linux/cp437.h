// Code page 437 on a terminal: the glyph of every byte as UTF-8, a plain
// ASCII stand-in for terminals without UTF-8, and the way back from a typed
// Unicode character to its code page 437 byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::linux_host::cp437 {

// The glyph of `byte` in UTF-8; 00h is shown as a blank.
std::string_view utf8Glyph(uint8_t byte);

// A printable ASCII character that resembles the glyph of `byte`: the box
// drawing characters become + - | and =, the pointers > and <.
char asciiGlyph(uint8_t byte);

// The byte whose glyph is `codePoint`, for code points outside ASCII.
std::optional<uint8_t> byteForCodePoint(char32_t codePoint);

}  // namespace platform::linux_host::cp437
