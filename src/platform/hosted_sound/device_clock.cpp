#include "platform/hosted_sound/device_clock.h"

namespace platform::hosted_sound {

int64_t DeviceClock::follow(int64_t off, int64_t now) {
    const bool far = off > kFarNs || off < -kFarNs;
    const bool late = off > 0;
    if (!far) {
        farSince_ = 0;
    } else if (farSince_ == 0 || farLate_ != late) {
        farSince_ = now;
        farLate_ = late;
    }
    if (resync_ || (far && now - farSince_ >= kFarForNs)) {
        resync_ = false;
        farSince_ = 0;
        return off;
    }
    return far ? 0 : off / 8;
}

}  // namespace platform::hosted_sound
