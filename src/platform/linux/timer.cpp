// The timer seam on the Linux host's sound engine (sound_engine.h): the
// interrupt guard, hooking the timer, the rate, the speaker and the wait for
// a tick; and the sound half of host.h.
#include "platform/timer.h"

#include <cerrno>

#include <algorithm>
#include <mutex>

#include "platform/linux/host.h"
#include "platform/linux/sound_engine.h"

// --- The seam --------------------------------------------------------------

namespace platform::timer {

using linux_host::engine;
using linux_host::Guard;

InterruptState disableInterrupts() {
    const int depth = linux_host::tDepth;
    if (depth == 0) {
        engine.mutex.lock();
    }
    linux_host::tDepth = depth + 1;
    return static_cast<InterruptState>(std::min(depth, 0xFFFF));
}

void restoreInterrupts(InterruptState state) {
    using namespace linux_host;
    if (tDepth == 0) {
        return;
    }
    if (state != 0) {
        tDepth = std::min<int>(tDepth, state);
        return;
    }
    // Interrupts on again: a tick held back while masked runs now.
    if (engine.deliverHeld) {
        engine.runHeldTick();
    }
    int64_t catchUp = 0;
    if (tAhead) {
        tAhead = false;
        if (engine.ready) {
            catchUp = std::min(engine.timeOf(tAheadSample), monotonicNow() + kMaxCatchUpNs);
        }
    }
    tDepth = 0;
    engine.mutex.unlock();
    if (catchUp != 0 && catchUp > monotonicNow()) {
        sleepUntil(catchUp);
    }
}

void maskTimerInterrupt() {
    Guard guard;
    engine.masked = true;
}

void unmaskTimerInterrupt() {
    Guard guard;
    engine.masked = false;
    if (engine.held) {
        engine.held = false;
        engine.deliverHeld = true;
    }
}

void hookTimer(void (*handler)()) {
    Guard guard;
    if (handler == nullptr) {
        unhookTimer();
        return;
    }
    engine.handler = handler;
    if (engine.hooked) {
        return;
    }
    engine.hooked = true;
    const uint64_t origin =
        std::max(engine.rendered, engine.tickedYet ? engine.cursor + 1 : engine.cursor);
    engine.schedule.start(origin, engine.reload);
    engine.schedule.setRate(engine.rate);
    if (engine.ready) {
        engine.horizon = std::max(engine.horizon, origin + linux_host::kChunksAhead * engine.chunk);
    }
    engine.ensureThread();
    engine.wakeIfIdle();
    engine.ticked.notify_all();
}

void unhookTimer() {
    Guard guard;
    engine.hooked = false;
    engine.handler = nullptr;
    engine.held = engine.deliverHeld = false;
    engine.ticked.notify_all();
}

void passTickOn() {
    Guard guard;
    ++engine.figures.passedOn;
}

void endOfInterrupt() {
    Guard guard;
    ++engine.figures.endOfInterrupts;
}

void setTimerReload(uint16_t reload) {
    Guard guard;
    engine.reload = reload == 0 ? 65536u : reload;
    if (engine.hooked) {
        // The next tick comes as it was due; the new rate counts from it.
        engine.schedule.start(engine.schedule.next(), engine.reload);
    }
}

void prepareSpeakerTimer() {
    Guard guard;
    engine.speaker.loaded = false;
    engine.push();
    engine.ensureThread();
    engine.wakeIfIdle();
}

void setPitch(uint16_t divisor) {
    Guard guard;
    engine.speaker.divisor = divisor;
    engine.speaker.loaded = true;
    engine.push();
    engine.wakeIfIdle();
}

void setSpeaker(bool on) {
    Guard guard;
    engine.speaker.gate = on;
    engine.push();
    engine.wakeIfIdle();
}

void waitForTick() {
    using namespace linux_host;
    const bool own = tDepth == 0;
    if (own) {
        disableInterrupts();
    }
    std::unique_lock<std::mutex> lock(engine.mutex, std::adopt_lock);
    const uint64_t seen = engine.tickCount;
    while (engine.tickCount == seen) {
        if (engine.hooked && engine.threadStarted && !engine.stopping && !engine.threadStuck) {
            if (engine.canRunAhead()) {
                engine.takeTick(true);
                if (engine.waiters > 0) {
                    engine.ticked.notify_all();
                }
                break;
            }
            const uint64_t rendered = engine.rendered;
            ++engine.waiters;
            const auto status = engine.ticked.wait_for(lock, std::chrono::nanoseconds(kStallNs));
            --engine.waiters;
            if (status == std::cv_status::no_timeout || engine.rendered != rendered) {
                engine.stallSeen = false;
            } else if (engine.tickCount == seen) {
                // Twice, since a stop of the whole process also outlasts one.
                engine.threadStuck = engine.stallSeen;
                engine.stallSeen = true;
            }
            continue;
        }
        // Not hooked, or the tick thread stuck: the timer ticks at
        // 1193182 / reload Hz on the monotonic clock.
        const int64_t deadline = engine.nextUnhookedTick(monotonicNow());
        ++engine.waiters;
        const auto status = engine.ticked.wait_until(
            lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
        --engine.waiters;
        if (status == std::cv_status::timeout) {
            if (engine.hooked && engine.threadStuck && engine.runTickOnClock() && ringBell()) {
                ++engine.figures.bells;
            }
            break;
        }
    }
    lock.release();
    if (own) {
        restoreInterrupts(0);
    }
}

}  // namespace platform::timer

// --- The rest of the host --------------------------------------------------

namespace platform::linux_host {

namespace {

BellHooks gBell;

}  // namespace

bool ringBell() {
    if (gBell.available == nullptr || gBell.ring == nullptr || !gBell.available()) {
        return false;
    }
    gBell.ring();
    return true;
}

void useBell(const BellHooks& hooks) { gBell = hooks; }

SoundHooks soundSide() {
    SoundHooks hooks;
    hooks.stop = [] {
        tAhead = false;
        engine.stop();
    };
    hooks.silenceFromSignal = [] {
        const int saved = errno;
        engine.silenced.store(true, std::memory_order_relaxed);
        engine.wake();
        errno = saved;
    };
    return hooks;
}

namespace sound {

void setDevice(const char* name) {
    Guard guard;
    engine.useDevice = name != nullptr;
    engine.deviceName = name != nullptr ? name : "";
}

void setRenderTap(RenderTap tap, void* context) {
    Guard guard;
    engine.tap = tap;
    engine.tapContext = context;
}

Figures figures() {
    Guard guard;
    Figures f = engine.figures;
    f.started = engine.threadStarted;
    f.deviceOpen = engine.deviceOpen;
    f.rate = engine.rate;
    f.bufferFrames = engine.lead;
    f.chunkFrames = engine.chunk;
    return f;
}

}  // namespace sound

}  // namespace platform::linux_host
