// The hosted sound engine (engine.h): the seam's calls that change the
// timer and the speaker, the settings and figures, and starting the tick
// thread and waking it.
#include <chrono>
#include <thread>

#include "platform/hosted_sound/engine.h"

namespace platform::hosted_sound {

// --- The seam's calls ------------------------------------------------------

void SoundEngine::mask() {
    Guard guard;
    masked_ = true;
}

void SoundEngine::unmask() {
    Guard guard;
    masked_ = false;
    if (held_) {
        held_ = false;
        deliverHeld_ = true;
    }
}

void SoundEngine::hook(void (*handler)()) {
    Guard guard;
    handler_ = handler;
    if (hooked_) {
        return;
    }
    hooked_ = true;
    wakeIfIdle();
    timeline_.startTicks(reload_);
    if (timeline_.ready()) {
        timeline_.extendHorizon(monotonicNow());
    }
    ensureThread();
    ticked_.notify_all();
}

void SoundEngine::unhook() {
    Guard guard;
    hooked_ = false;
    handler_ = nullptr;
    held_ = deliverHeld_ = false;
    ticked_.notify_all();
}

void SoundEngine::countPassedOn() {
    Guard guard;
    ++figures_.passedOn;
}

void SoundEngine::countEndOfInterrupt() {
    Guard guard;
    ++figures_.endOfInterrupts;
}

void SoundEngine::setReload(uint16_t reload) {
    Guard guard;
    reload_ = reload == 0 ? 65536u : reload;
    if (hooked_) {
        // The next tick comes as it was due; the new rate counts from it.
        timeline_.changeReload(reload_);
    }
}

void SoundEngine::prepareSpeaker() {
    Guard guard;
    speaker_.loaded = false;
    pushSpeaker(false);
    ensureThread();
    wakeIfIdle();
}

void SoundEngine::setPitch(uint16_t divisor) {
    Guard guard;
    speaker_.divisor = divisor;
    speaker_.loaded = true;
    pushSpeaker(false);
    wakeIfIdle();
}

void SoundEngine::setGate(bool on) {
    Guard guard;
    const bool silences = speaker_.gate && !on;
    speaker_.gate = on;
    pushSpeaker(silences);
    wakeIfIdle();
}

// --- Settings and figures --------------------------------------------------

void SoundEngine::useHost(const HostHooks& hooks) {
    Guard guard;
    host_ = hooks;
}

void SoundEngine::useBell(const BellHooks& hooks) {
    Guard guard;
    bell_ = hooks;
}

void SoundEngine::useDevice(const Device& device, const char* name) {
    Guard guard;
    device_ = device;
    deviceName_ = name != nullptr ? name : "";
}

void SoundEngine::setRenderTap(RenderTap tap, void* context) {
    Guard guard;
    tap_ = tap;
    tapContext_ = context;
}

Figures SoundEngine::figures() {
    Guard guard;
    Figures f = figures_;
    f.started = threadStarted_;
    f.deviceOpen = timeline_.withDevice();
    f.rate = timeline_.rate();
    f.leadFrames = timeline_.ready() ? timeline_.leadFrames() : 0;
    return f;
}

// --- Starting and ending the tick thread -----------------------------------

void SoundEngine::ensureThread() {
    if (threadStarted_) {
        return;
    }
    figures_ = Figures{};
    stopping_ = false;
    threadDone_ = threadStuck_ = stallSeen_ = flowPolled_ = false;
    openAnswered_ = false;
    cutAt_ = endAt_ = 0;
    ticksSinceBell_ = kBellTicks;
    threadIdle_ = false;
    threadStarted_ = true;
    if (host_.beforeThreadStart != nullptr) {
        host_.beforeThreadStart();
    }
    thread_ = std::thread([this, begins = host_.threadBegins] {
        if (begins != nullptr) {
            begins();
        }
        threadMain();
    });
    if (host_.afterThreadStart != nullptr) {
        host_.afterThreadStart();
    }
}


void SoundEngine::wake() {
    if (host_.wake != nullptr) {
        host_.wake();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        woken_ = true;
    }
    wakeSignal_.notify_one();
}

bool SoundEngine::waitForWake(int64_t deadline) {
    if (host_.waitForWake != nullptr) {
        return host_.waitForWake(deadline);
    }
    std::unique_lock<std::mutex> lock(wakeMutex_);
    const auto woken = [this] { return woken_; };
    if (deadline == 0) {
        wakeSignal_.wait(lock, woken);
    } else if (!wakeSignal_.wait_until(
                   lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)), woken)) {
        return true;
    }
    woken_ = false;
    return false;
}

void SoundEngine::closeStream(Stream& stream, bool answering) {
    device_.close(stream, answering);
    stream = nullptr;
}

// The player starts again after the stream idled: once what was written
// has been heard, the timeline is heard from now on, so that the ticks that
// the flow runs ahead from here keep the cadence of real time. Woken while
// the device still plays (the ending, just after the player stopped), the
// timeline goes on where it is: taken as heard now, what is still to play
// would count as heard and the ending would cut it.
void SoundEngine::wakeIfIdle() {
    if (!threadStarted_ || !threadIdle_) {
        return;
    }
    threadIdle_ = false;
    resumed_ = true;
    if (timeline_.ready()) {
        const int64_t now = monotonicNow();
        if (timeline_.heardBy(now) >= timeline_.rendered()) {
            timeline_.anchor(timeline_.rendered(), now);
        }
        timeline_.setHorizon(monotonicNow());
    }
    wake();
}

bool SoundEngine::ringBell() {
    if (bell_.available == nullptr || bell_.ring == nullptr || !bell_.available()) {
        return false;
    }
    bell_.ring();
    return true;
}

}  // namespace platform::hosted_sound
