// Code page 437 in the console's UTF-16: the glyph of every byte, for the
// cells, and the way back from a typed character to its byte, for the keys.
#pragma once

#include <cstdint>
#include <optional>

namespace platform::windows_host::cp437 {

// The glyph of `byte`; 00h is shown as a blank.
char16_t glyph(uint8_t byte);

// The byte whose glyph is `character`: ASCII and the control characters are
// themselves; nothing for a character that code page 437 lacks.
std::optional<uint8_t> byteFor(char16_t character);

}  // namespace platform::windows_host::cp437
