// The keeper of the sound engine's device: its life from absent through
// opening and open to lost. It is opened on a thread of its own, since an
// open can wait on a sound server for ever; found in `adoptOffered`, the one
// place where a stream becomes the tick thread's, and lost in `loseDevice`,
// the one place where it stops being so.
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/hosted_sound/engine.h"
#include "platform/hosted_sound/tick_thread_state.h"

namespace platform::hosted_sound {

namespace {

DeviceRequest requestFor(const std::string& device) {
    DeviceRequest request;
    request.name = device.c_str();
    request.rate = kRate;
    request.bufferUs = kBufferUs;
    request.periodUs = kPeriodUs;
    return request;
}

}  // namespace

// Open: the first answer of the opener is waited for a short while, so that
// the first note is heard from its first tick; a device that answers later
// is taken when it comes.
void SoundEngine::open(Output& out) {
    {
        Guard guard;
        if (out.device.present()) {
            startOpener();
            std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
            ticked_.wait_for(lock, std::chrono::nanoseconds(kFirstOpenNs),
                             [this] { return openAnswered_ || stopping_; });
            lock.release();
        }
    }
    adoptOffered(out);
    Guard guard;
    if (!out.device.present()) {
        figures_.openError = -ENODEV;
    }
    timeline_.begin(out.stream != nullptr ? out.format.rate : kRate, monotonicNow());
    ticked_.notify_all();
    const uint32_t rate = timeline_.rate();
    out.wave = SquareWave(rate);
    out.block.resize(timeline_.framesOf(int64_t{kRunAheadUs + kLeadUs + kMaxHeldUs} * 1000));
    out.silence.assign(out.block.size(), 0);
    out.due.reserve(kSnapshotCapacity);
    out.bellGap = TickSchedule::offsetOf(kBellTicks, rate, 2048) - 2;
    out.nextOpenAt = monotonicNow() + kReopenNs;
}

// Under the guard: an attempt to open the device, on a thread of its own,
// whose stream the tick thread takes from `offered_`.
void SoundEngine::startOpener() {
    if (openerBusy_ || !device_.present() || stopping_ || silenced_.load()) {
        return;
    }
    openerBusy_ = true;
    const std::string name = deviceName_;
    const Device device = device_;
    const uint64_t session = session_;
    std::thread([this, name, device, session] {
        Stream stream = nullptr;
        DeviceFormat format;
        const int error = device.open(requestFor(name), &stream, &format);
        bool unwanted = false;
        // The opener's last touch of the engine is under the guard, which
        // the engine's end takes too.
        {
            Guard guard;
            if (session == session_) {
                openerBusy_ = false;
                openAnswered_ = true;
                if (error != 0) {
                    figures_.openError = error;
                }
            }
            if (error == 0) {
                unwanted = session != session_ || stopping_ || silenced_.load() || offered_ != nullptr;
                if (!unwanted) {
                    offered_ = stream;
                    offeredFormat_ = format;
                }
            }
            ticked_.notify_all();
            wake();
        }
        if (unwanted) {
            device.close(stream, true);
        }
    }).detach();
}

// Without a device, one is looked for again every kReopenNs.
void SoundEngine::lookForDevice(Output& out) {
    if (out.stream != nullptr) {
        return;
    }
    const int64_t now = monotonicNow();
    if (now < out.nextOpenAt) {
        return;
    }
    out.nextOpenAt = now + kReopenNs;
    Guard guard;
    startOpener();
}

void SoundEngine::adoptOffered(Output& out) {
    Stream stream = nullptr;
    bool reopened = false;
    {
        Guard guard;
        stream = offered_;
        offered_ = nullptr;
        if (stream == nullptr) {
            return;
        }
        if (out.stream != nullptr || (timeline_.ready() && offeredFormat_.rate != timeline_.rate()) || stopping_) {
            // closed below, outside the guard
        } else {
            reopened = timeline_.ready();
            timeline_.deviceFound();
            // A reopened stream is padded onto the timeline, which goes on
            // as it was: a new stream's first delays are the least reliable
            // it gives.
            if (!reopened) {
                timeline_.resyncClock();
            }
            figures_.bufferFrames = offeredFormat_.bufferFrames;
            if (reopened) {
                ++figures_.reopened;
            }
            out.stream = stream;
            out.format = offeredFormat_;
            stream = nullptr;
        }
    }
    if (stream != nullptr) {
        out.device.close(stream, true);
        return;
    }
    out.padToTimeline = reopened;
    out.refusedSince = 0;
}

void SoundEngine::loseDevice(Output& out, bool stalled) {
    out.device.close(out.stream, !stalled);
    out.stream = nullptr;
    out.refusedSince = 0;
    out.padToTimeline = false;
    out.nextOpenAt = monotonicNow() + kReopenNs;
    Guard guard;
    out.bellRung = out.bellRung && bell_.alongside;  // else the bell stands in from the next note
    if (timeline_.withDevice()) {
        ++figures_.deviceLost;
    }
    timeline_.deviceLost();
}

}  // namespace platform::hosted_sound
