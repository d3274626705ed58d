// How the timeline follows the device's clock. Each write reads where the
// device says sample 0 is heard; the timeline moves towards it by an eighth
// of the difference, so that the reading's jitter does not reach the ticks.
//
// A reading far off (kFarNs) for a moment is taken for noise: a sound
// server's delay jumps by tens of milliseconds for a cycle or two when its
// graph changes its quantum, and following it would move the timeline under
// the ticks and the renderer past what they decided. Far off on one side
// for kFarForNs, it is the device's clock, and taken as it is; so is the
// first reading of a stream whose start the timeline does not place.
#pragma once

#include <cstdint>

namespace platform::hosted_sound {

class DeviceClock {
public:
    static constexpr int64_t kFarNs = 20000000;
    static constexpr int64_t kFarForNs = 150000000;

    // The next reading is taken as it is.
    void resync() { resync_ = true; }

    // The device reads `off` ns later than the timeline at monotonic `now`:
    // how far to move the timeline (later when positive).
    int64_t follow(int64_t off, int64_t now);

private:
    bool resync_ = false;
    int64_t farSince_ = 0;  // far off on one side since; 0: not far off
    bool farLate_ = false;
};

}  // namespace platform::hosted_sound
