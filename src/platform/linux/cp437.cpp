#include "platform/linux/cp437.h"

#include <array>

#include "platform/hosted/cp437_code_points.h"

namespace platform::linux_host::cp437 {
namespace {

using hosted::kCodePoints;

// Stand-ins for 00h to 1Fh, then for 7Fh to FFh; 20h to 7Eh are themselves.
constexpr std::string_view kAsciiLow = " oo****.#o#*****><|!PS_|^v><L-^v";
constexpr std::string_view kAsciiHigh =
    "#"                                   // 7Fh
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"    // 80h to 9Fh
    "aiounNao?--?" "?!<>"                 // A0h to AFh
    "###|++++++|+++++" "++++-++++++++=++" "+++++++++++#####"  // B0h to DFh
    "aBGpSsutFOOd8fen" "=+><||/~o..vn2# "; // E0h to FFh

struct EncodedGlyph {
    std::array<char, 3> bytes;
    uint8_t length;
};

constexpr EncodedGlyph encode(char16_t codePoint) {
    if (codePoint < 0x80) {
        return {{static_cast<char>(codePoint), 0, 0}, 1};
    }
    if (codePoint < 0x800) {
        return {{static_cast<char>(0xC0 | (codePoint >> 6)), static_cast<char>(0x80 | (codePoint & 0x3F)), 0},
                2};
    }
    return {{static_cast<char>(0xE0 | (codePoint >> 12)), static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)),
             static_cast<char>(0x80 | (codePoint & 0x3F))},
            3};
}

constexpr std::array<EncodedGlyph, 256> encodeAll() {
    std::array<EncodedGlyph, 256> glyphs{};
    for (size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i] = encode(kCodePoints[i]);
    }
    return glyphs;
}

constexpr std::array<EncodedGlyph, 256> kUtf8Glyphs = encodeAll();

static_assert(kAsciiLow.size() == 0x20 && kAsciiHigh.size() == 0x81);

}  // namespace

std::string_view utf8Glyph(uint8_t byte) {
    const EncodedGlyph& glyph = kUtf8Glyphs[byte];
    return {glyph.bytes.data(), glyph.length};
}

char asciiGlyph(uint8_t byte) {
    if (byte < 0x20) {
        return kAsciiLow[byte];
    }
    if (byte < 0x7F) {
        return static_cast<char>(byte);
    }
    return kAsciiHigh[byte - 0x7F];
}

std::optional<uint8_t> byteForCodePoint(char32_t codePoint) {
    if (codePoint < 0x80) {
        return std::nullopt;
    }
    for (size_t byte = 1; byte < kCodePoints.size(); ++byte) {
        if (kCodePoints[byte] == codePoint) {
            return static_cast<uint8_t>(byte);
        }
    }
    return std::nullopt;
}

}  // namespace platform::linux_host::cp437
