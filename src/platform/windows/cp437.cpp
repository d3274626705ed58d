/*
 * Converts between bytes and UTF-16 through one shared table, indexed directly one way and
 * searched the other.
 */
#include "platform/windows/cp437.h"

#include "platform/hosted/cp437_code_points.h"

namespace platform::windows_host::cp437 {

using hosted::kCodePoints;

char16_t glyph(uint8_t byte) {
    return kCodePoints[byte];
}

std::optional<uint8_t> byteFor(char16_t character) {
    // Answered without the table, so character 0 gives 00h although its glyph is a blank.
    if (character < 0x80) {
        return static_cast<uint8_t>(character);
    }
    for (size_t byte = 0x80; byte < kCodePoints.size(); ++byte) {
        if (kCodePoints[byte] == character) {
            return static_cast<uint8_t>(byte);
        }
    }
    return std::nullopt;
}

}  // namespace platform::windows_host::cp437
