#include "sound/duration.h"

#include <bit>

namespace {

struct Decomposed {
    bool finite;
    uint64_t mantissa;  // value = mantissa × 2^exponent
    int exponent;
};

Decomposed decompose(float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    const uint32_t biased = (bits >> 23) & 0xFF;
    const uint32_t fraction = bits & 0x7FFFFF;
    if (biased == 0xFF) return {false, 0, 0};
    if (biased == 0) return {true, fraction, -149};
    return {true, fraction | 0x800000u, static_cast<int>(biased) - 150};
}

// mantissa × 2^exponent to the nearest whole number, ties to even; saturates
// at 2^40, far beyond any result used.
uint64_t roundHalfEven(uint64_t mantissa, int exponent) {
    constexpr uint64_t saturated = uint64_t{1} << 40;
    if (exponent >= 0) {
        if (exponent > 16) return mantissa == 0 ? 0 : saturated;
        return mantissa << exponent;
    }
    const int shift = -exponent;
    if (shift >= 63) return 0;
    const uint64_t whole = mantissa >> shift;
    const uint64_t rest = mantissa & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) return whole + 1;
    return whole;
}

}  // namespace

WholeNumber roundToWholeNumber(float value) {
    const Decomposed d = decompose(value);
    if (!d.finite) return {false, 0};
    const uint64_t rounded = roundHalfEven(d.mantissa, d.exponent);
    if (rounded >= (uint64_t{1} << 31)) return {false, 0};
    return {true, static_cast<int32_t>(rounded)};
}

uint32_t noteCount(float value) {
    const Decomposed d = decompose(value);
    return static_cast<uint32_t>(roundHalfEven(d.mantissa * 22, d.exponent));
}
