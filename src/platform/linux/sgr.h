// PC text attributes as ECMA-48 SGR sequences: the 16 PC colours as the
// 8 normal and 8 bright colours of the terminal, the blink bit as blink.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/linux/terminal_sequences.h"

namespace platform::linux_host::sgr {

inline constexpr std::string_view kReset = sequences::kResetRendition;

struct Sequence {
    std::array<char, 16> bytes;
    uint8_t length;
    std::string_view view() const { return {bytes.data(), length}; }
};

// Resets every other rendition first, so the result does not depend on what
// the terminal had.
Sequence forAttribute(uint8_t attribute);

}  // namespace platform::linux_host::sgr
