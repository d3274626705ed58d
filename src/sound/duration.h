// Exact conversions of a single-precision duration, rounding to nearest with
// ties to even, as the floating-point unit's conversion does.
#pragma once

#include <cstdint>

struct WholeNumber {
    bool representable;  // false: no signed 32-bit result
    int32_t value;
};

// `value` must not be negative.
WholeNumber roundToWholeNumber(float value);
// `value` × 22, computed exactly and rounded, for a non-negative finite value;
// a note lasts one and a half times this count in player ticks.
uint32_t noteCount(float value);
