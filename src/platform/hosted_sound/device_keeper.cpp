// The sound engine's side of its device's keeper (device_keeper.h): the
// opener, on a thread of its own, since an open can wait on a sound server
// for ever; its answer taken in `adoptOffered`, the one place where the
// keeper finds a stream, and a stream lost in `loseDevice`, the one place
// where the keeper loses it.
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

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

constexpr unsigned kPrimeUs = 100000;         // the silence a stream opened mid-chime starts on
constexpr int64_t kPrimeCheckNs = 5000000;     // how often its delay is read until it plays
constexpr int64_t kPrimeWaitNs = 500000000;    // and for how long at most
constexpr int64_t kPlayingNs = 20000000;       // it plays once its delay fell by this much

// A stream opened while the chime runs (a device found again, or found
// late) is given silence first, and handed to the tick thread once it is
// heard to play: a sound server that has just started may take its first
// blocks tens of milliseconds late, and a stream placed on the timeline
// before that would be heard as much late for good. Its delay is taken to
// have fallen once it fell by two of the 10 ms steps of Wine's clock: one
// such step can come while the server behind it does not play yet.
// Negative: the device is lost.
long primeStream(const Device& device, Stream stream, uint32_t rate) {
    const std::vector<int16_t> silence(static_cast<size_t>(uint64_t{rate} * kPrimeUs / 1000000), 0);
    const long taken = device.write(stream, silence.data(), silence.size());
    const long startDelay = taken < 0 ? taken : device.delay(stream);
    if (startDelay < 0) {
        return startDelay;
    }
    const auto playing = static_cast<long>(int64_t{rate} * kPlayingNs / 1000000000);
    const int64_t start = monotonicNow();
    for (int64_t now = start; now - start < kPrimeWaitNs; now = monotonicNow()) {
        sleepUntil(now + kPrimeCheckNs);
        const long d = device.delay(stream);
        if (d < 0 || d + playing <= startDelay) {
            return d < 0 ? d : 0;
        }
    }
    return 0;
}

}  // namespace

// Open: the first answer of the opener is waited for a short while, so that
// the first note is heard from its first tick; a device that answers later
// is taken when it comes.
void SoundEngine::open(Output& out) {
    {
        Guard guard;
        if (out.keeper.device().present() && startOpener(false)) {
            out.keeper.opening(monotonicNow());
            std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
            ticked_.wait_for(lock, std::chrono::nanoseconds(kFirstOpenNs),
                             [this] { return openAnswered_ || stopping_; });
            lock.release();
        }
    }
    adoptOffered(out);
    Guard guard;
    if (!out.keeper.device().present()) {
        figures_.openError = -ENODEV;
    }
    timeline_.begin(out.keeper.stream() != nullptr ? out.keeper.format().rate : kRate, monotonicNow());
    ticked_.notify_all();
    const uint32_t rate = timeline_.rate();
    out.wave = SquareWave(rate);
    out.block.resize(timeline_.framesOf(int64_t{kRunAheadUs + kLeadUs + kMaxHeldUs} * 1000));
    out.silence.assign(out.block.size(), 0);
    out.due.reserve(kSnapshotCapacity);
    out.bellGap = TickSchedule::offsetOf(kBellTicks, rate, 2048) - 2;
    out.keeper.deferOpen(monotonicNow());
}

// Under the guard: an attempt to open the device, on a thread of its own,
// whose stream the tick thread takes from `offered_`, primed with silence
// when `primes`; false when none was started.
bool SoundEngine::startOpener(bool primes) {
    if (openerBusy_ || !device_.present() || stopping_ || silenced_.load()) {
        return false;
    }
    openerBusy_ = true;
    const std::string name = deviceName_;
    const Device device = device_;
    const uint64_t session = session_;
    std::thread([this, name, device, session, primes] {
        Stream stream = nullptr;
        DeviceFormat format;
        int error = device.open(requestFor(name), &stream, &format);
        if (error == 0 && primes && primeStream(device, stream, format.rate) < 0) {
            device.close(stream, true);
            error = -EPIPE;
        }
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
    return true;
}

// Without a device, one is looked for again every kReopenNs.
void SoundEngine::lookForDevice(Output& out) {
    const int64_t now = monotonicNow();
    if (!out.keeper.openDue(now)) {
        return;
    }
    Guard guard;
    if (startOpener(timeline_.ready())) {
        out.keeper.opening(now);
    } else {
        out.keeper.deferOpen(now);
    }
}

// The opener's answer: a stream found, or none.
void SoundEngine::adoptOffered(Output& out) {
    Stream stream = nullptr;
    {
        Guard guard;
        if (out.keeper.state() != DeviceState::Opening || openerBusy_) {
            return;
        }
        stream = offered_;
        offered_ = nullptr;
        const bool wanted = stream != nullptr && !stopping_ &&
                            (!timeline_.ready() || offeredFormat_.rate == timeline_.rate());
        if (!wanted) {
            out.keeper.openFailed();
        } else {
            const bool reopened = timeline_.ready();
            out.keeper.found(stream, offeredFormat_);
            timeline_.deviceFound();
            figures_.bufferFrames = offeredFormat_.bufferFrames;
            if (reopened) {
                ++figures_.reopened;
            } else {
                // A reopened stream is padded onto the timeline, which goes
                // on as it was: a new stream's first delays are the least
                // reliable it gives.
                timeline_.resyncClock();
            }
            out.padToTimeline = reopened;
            out.refusedSince = 0;
            return;
        }
    }
    if (stream != nullptr) {
        out.keeper.device().close(stream, true);
    }
}

void SoundEngine::loseDevice(Output& out, bool stalled) {
    out.keeper.lose(!stalled, monotonicNow());
    out.refusedSince = 0;
    out.padToTimeline = false;
    Guard guard;
    out.bellRung = out.bellRung && bell_.alongside;  // else the bell stands in from the next note
    if (timeline_.withDevice()) {
        ++figures_.deviceLost;
    }
    timeline_.deviceLost();
}

}  // namespace platform::hosted_sound
