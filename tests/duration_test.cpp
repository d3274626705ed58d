#include <gtest/gtest.h>

#include <limits>

#include "sound/duration.h"

namespace {

TEST(DurationConversion, RoundsToNearestWithTiesToEven) {
    struct Case {
        float value;
        bool representable;
        int32_t whole;
        uint32_t count;  // value × 22
    };
    constexpr uint32_t notChecked = 0xFFFFFFFF;
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, true, 0, 0},
        {0.5f, true, 0, 11},
        {1.5f, true, 2, 33},
        {2.5f, true, 2, 55},
        {0.75f, true, 1, 16},        // 16.5 goes to the even 16
        {1.0f, true, 1, 22},
        {0.0227272734f, true, 0, 1}, // just over 1/44
        {0.0227272711f, true, 0, 0}, // just under 1/44
        {65535.4f, true, 65535, 1441779},
        {65535.5f, true, 65536, 1441781},
        {std::numeric_limits<float>::denorm_min(), true, 0, 0},
        {1e-30f, true, 0, 0},
        {2147483520.0f, true, 2147483520, notChecked},
        {2147483648.0f, false, 0, notChecked},
        {infinity, false, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), false, 0, 0},
    };
    for (const Case& c : cases) {
        const WholeNumber whole = roundToWholeNumber(c.value);
        EXPECT_EQ(whole.representable, c.representable) << c.value;
        if (!c.representable) continue;
        EXPECT_EQ(whole.value, c.whole) << c.value;
        if (c.count != notChecked) {
            EXPECT_EQ(noteCount(c.value), c.count) << c.value;
        }
    }
}

}  // namespace
