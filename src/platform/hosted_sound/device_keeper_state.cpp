/*
 * Tracks whether the device is being opened, open, lost or absent, and closes its stream when it
 * is lost or released.
 */
#include "platform/hosted_sound/device_keeper.h"

namespace platform::hosted_sound {

void DeviceKeeper::opening(int64_t now) {
    state_ = DeviceState::Opening;
    nextOpenAt_ = now + kReopenNs;
}

void DeviceKeeper::openFailed() {
    // Outside Opening this changes nothing; the retry time set by opening() stands.
    if (state_ == DeviceState::Opening) {
        state_ = openBefore_ ? DeviceState::Lost : DeviceState::Absent;
    }
}

bool DeviceKeeper::found(Stream stream, const DeviceFormat& format) {
    // Read before the flag is set, so only a first success returns false.
    const bool again = openBefore_;
    state_ = DeviceState::Open;
    openBefore_ = true;
    stream_ = stream;
    format_ = format;
    return again;
}

void DeviceKeeper::lose(bool answering, int64_t now) {
    if (stream_ != nullptr) {
        device_.close(stream_, answering);
    }
    stream_ = nullptr;
    state_ = DeviceState::Lost;
    nextOpenAt_ = now + kReopenNs;
}

void DeviceKeeper::release() {
    if (stream_ != nullptr) {
        device_.close(stream_, true);
    }
    stream_ = nullptr;
    // Unlike lose(), leaves nextOpenAt_ alone.
    state_ = openBefore_ ? DeviceState::Lost : DeviceState::Absent;
}

}  // namespace platform::hosted_sound
