// The keeper of the sound engine's device: one state machine for the
// device's life, held by the tick thread.
//
//   absent --opening--> opening --found--> open --lose--> lost
//                        |   ^                               |
//                        |   +----------- opening -----------+
//                        +-- openFailed: back to absent, or to lost
//                            when the device had been open before
//
// An open is due, absent or lost, once `nextOpenAt` has come; it runs on
// a thread of its own (an open can wait on a sound server for ever), whose
// answer the tick thread hands to `found` or `openFailed`. `found` is the
// one place where a stream becomes the tick thread's, `lose` the one where
// it stops being so. The keeper has no thread and reads no clock.
#pragma once

#include <cstdint>

#include "platform/hosted_sound/device.h"

namespace platform::hosted_sound {

constexpr int64_t kReopenNs = 500000000;  // a lost device is looked for again this often

enum class DeviceState : uint8_t { Absent, Opening, Open, Lost };

class DeviceKeeper {
public:
    DeviceKeeper() = default;
    explicit DeviceKeeper(const Device& device) : device_(device) {}

    DeviceState state() const { return state_; }
    const Device& device() const { return device_; }
    // The open stream, or null.
    Stream stream() const { return stream_; }
    const DeviceFormat& format() const { return format_; }
    int64_t nextOpenAt() const { return nextOpenAt_; }

    // Absent or lost, with a device to open.
    bool waitsToOpen() const {
        return device_.present() && (state_ == DeviceState::Absent || state_ == DeviceState::Lost);
    }
    bool openDue(int64_t now) const { return waitsToOpen() && now >= nextOpenAt_; }
    // An open was started at `now`; the next, should it fail, comes a
    // reopen period later.
    void opening(int64_t now);
    // An open is due but could not be started (the run ends): looked for
    // again a reopen period later.
    void deferOpen(int64_t now) { nextOpenAt_ = now + kReopenNs; }
    // The open gave no stream: back to absent, or to lost when the device
    // had been open before.
    void openFailed();
    // The open gave `stream`; whether the device had been open before.
    bool found(Stream stream, const DeviceFormat& format);
    // The open stream is lost at `now` and closed (`answering` false: it
    // stopped answering, and is let go without a call that could wait).
    void lose(bool answering, int64_t now);
    // The run ends: the stream, if any, closed.
    void release();

private:
    Device device_;
    DeviceState state_ = DeviceState::Absent;
    bool openBefore_ = false;
    Stream stream_ = nullptr;
    DeviceFormat format_;
    int64_t nextOpenAt_ = 0;
};

}  // namespace platform::hosted_sound
