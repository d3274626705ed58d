/*
 * Splits an attribute byte into foreground, background and blink, and has a Builder append their
 * parameters in turn to a fixed Sequence, returned by value; all the parts together must fit its
 * 16 bytes.
 */
#include "platform/linux/sgr.h"

namespace platform::linux_host::sgr {
namespace {

// The PC numbers its colours blue, green, red in bits 0 to 2; ECMA-48 red,
// green, blue.
constexpr std::array<uint8_t, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};

class Builder {
public:
    void text(std::string_view part) {
        for (char c : part) {
            sequence_.bytes[sequence_.length++] = c;
        }
    }
    void number(unsigned value) {
        if (value >= 10) {
            number(value / 10);
        }
        sequence_.bytes[sequence_.length++] = static_cast<char>('0' + value % 10);
    }
    Sequence result() const { return sequence_; }

private:
    Sequence sequence_{};
};

}  // namespace

Sequence forAttribute(uint8_t attribute) {
    const unsigned foreground = attribute & 0x0FU;
    // Bit 7 is the blink flag, which leaves the background three bits and the codes 40 to 47.
    const unsigned background = (attribute >> 4) & 0x07U;
    const bool blink = (attribute & 0x80U) != 0;

    Builder builder;
    builder.text(sequences::kRenditionResetAnd);
    if (blink) {
        builder.text(sequences::kBlinkParameter);
    }
    // For 1Eh, foreground 14 gives 90 + 3 = 93 and background 1 gives 40 + 4 = 44.
    builder.number((foreground >= 8 ? 90U : 30U) + kTerminalColour[foreground & 7U]);
    builder.text({&sequences::kSeparator, 1});
    builder.number(40U + kTerminalColour[background]);
    builder.text({&sequences::kRenditionFinal, 1});
    return builder.result();
}

}  // namespace platform::linux_host::sgr
