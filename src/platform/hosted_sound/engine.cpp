#include "platform/hosted_sound/engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform::hosted_sound {

int64_t monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepUntil(int64_t when) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(when)));
}

SoundEngine engine;

namespace {

thread_local int tDepth = 0;       // guards held by this thread
thread_local uint64_t tSeen = 0;   // sample of the latest tick this thread has waited for
thread_local bool tInTick = false; // this thread runs the handler

class InTick {
public:
    InTick() { tInTick = true; }
    ~InTick() { tInTick = false; }
    InTick(const InTick&) = delete;
    InTick& operator=(const InTick&) = delete;
};

}  // namespace

// --- The guard -------------------------------------------------------------

timer::InterruptState SoundEngine::disable() {
    const int depth = tDepth;
    if (depth == 0) {
        mutex_.lock();
    }
    tDepth = depth + 1;
    return static_cast<timer::InterruptState>(std::min(depth, 0xFFFF));
}

void SoundEngine::restore(timer::InterruptState state) {
    if (tDepth == 0) {
        return;
    }
    if (state != 0) {
        tDepth = std::min<int>(tDepth, state);
        return;
    }
    // Interrupts on again: a tick held back while masked runs now.
    if (deliverHeld_) {
        runHeldTick();
    }
    if (yielding_) {
        ticked_.notify_all();  // the renderer waits for the ticks this thread may have run
    }
    tDepth = 0;
    mutex_.unlock();
}

// --- The timeline ----------------------------------------------------------

// What the calling thread stands for on the timeline: the latest tick it
// has waited for, or what is heard now if that is later.
uint64_t SoundEngine::flowPresent() const { return std::max(tSeen, timeline_.heardBy(monotonicNow())); }

// The speaker changed: the change is rendered from the current stamp on.
// Silenced by a thread that is behind what was already written (the flow,
// back from a poll, ending the run), the device stops where that thread
// stands, so that nothing after it is heard. A call that leaves a silent
// speaker silent (the player started again after it ran out of notes)
// stops nothing: what was written up to then is what the ticks decided.
void SoundEngine::pushSpeaker(bool silences) {
    if (silences && !tInTick && timeline_.ready() && threadStarted_) {
        const uint64_t present = std::max<uint64_t>(flowPresent(), 1);
        if (present < timeline_.rendered() && (cutAt_ == 0 || present < cutAt_)) {
            cutAt_ = present;
            figures_.cutSample = present;
            wake();
        }
    }
    timeline_.record(speaker_);
    // Without a device the renderer runs behind what the ticks decide: a
    // change that a tick makes is rendered at once, so that a bell for it
    // is known before it is due.
    if (tInTick && !timeline_.withDevice() && timeline_.ready() && threadStarted_ && !changeToRender_) {
        changeToRender_ = true;
        wake();
    }
}

// --- Ticks -----------------------------------------------------------------

bool SoundEngine::canRunAhead() const {
    return hooked_ && !stopping_ && timeline_.tickWithinHorizon();
}

// One tick falls due: it runs the handler, or is held while masked.
void SoundEngine::takeTick(bool onWaiter) {
    const uint64_t at = timeline_.passTick();
    ++tickCount_;
    ++figures_.ticks;
    if (masked_) {
        held_ = true;
        ++figures_.ticksHeld;
        return;
    }
    timeline_.markTick(at);
    if (onWaiter) {
        ++figures_.ticksOnWaiter;
    }
    if (handler_ != nullptr) {
        InTick inTick;
        handler_();
    }
}

// A tick of the hooked timer on the monotonic clock, once the tick thread
// is stuck; returns whether the bell is due: once a pass, on the ticks'
// own cadence.
bool SoundEngine::runTickOnClock() {
    ++tickCount_;
    ++figures_.ticks;
    if (masked_) {
        held_ = true;
        ++figures_.ticksHeld;
        return false;
    }
    timeline_.markClockTick();
    if (handler_ != nullptr) {
        InTick inTick;
        handler_();
    }
    if (!speaker_.gate) {
        ticksSinceBell_ = kBellTicks;
        return false;
    }
    if (++ticksSinceBell_ < kBellTicks) {
        return false;
    }
    ticksSinceBell_ = 0;
    return true;
}

void SoundEngine::runHeldTick() {
    deliverHeld_ = false;
    if (!hooked_ || masked_) {
        return;
    }
    timeline_.markHeldTick();
    ++tickCount_;
    if (handler_ != nullptr) {
        InTick inTick;
        handler_();
    }
}

void SoundEngine::runTicksUntil(uint64_t end) {
    if (deliverHeld_ && !masked_) {
        runHeldTick();
    }
    while (timeline_.ready() && hooked_ && timeline_.nextTick() < end) {
        takeTick(false);
    }
}

int64_t SoundEngine::nextUnhookedTick(int64_t now) {
    const uint64_t periodNumerator = uint64_t{reload_} * 1000000000u;  // per 1193182
    if (unhookedBase_ == 0 || now < unhookedBase_ || now - unhookedBase_ > 1000000000000) {
        unhookedBase_ = now;
    }
    const uint64_t elapsed = static_cast<uint64_t>(now - unhookedBase_);
    const uint64_t n = elapsed * TickSchedule::kTimerClock / periodNumerator + 1;
    return unhookedBase_ + static_cast<int64_t>((n * periodNumerator + TickSchedule::kTimerClock - 1) /
                                                TickSchedule::kTimerClock);
}

void SoundEngine::waitForTick() {
    const bool own = tDepth == 0;
    if (own) {
        disable();
    }
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    const uint64_t seen = tickCount_;
    while (tickCount_ == seen) {
        if (hooked_ && threadStarted_ && !stopping_ && !threadStuck_) {
            if (canRunAhead()) {
                takeTick(true);
                if (waiters_ > 0) {
                    ticked_.notify_all();
                }
                break;
            }
            const uint64_t rendered = timeline_.rendered();
            ++waiters_;
            const auto status = ticked_.wait_for(lock, std::chrono::nanoseconds(kStallNs));
            --waiters_;
            if (status == std::cv_status::no_timeout || timeline_.rendered() != rendered) {
                stallSeen_ = false;
            } else if (tickCount_ == seen) {
                // Twice, since a stop of the whole process also outlasts one.
                threadStuck_ = stallSeen_;
                stallSeen_ = true;
            }
            continue;
        }
        // Not hooked, or the tick thread stuck: the timer ticks at
        // 1193182 / reload Hz on the monotonic clock.
        const int64_t deadline = nextUnhookedTick(monotonicNow());
        ++waiters_;
        const auto status =
            ticked_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
        --waiters_;
        if (status == std::cv_status::timeout) {
            if (hooked_ && threadStuck_ && runTickOnClock() && ringBell()) {
                ++figures_.bells;
            }
            break;
        }
    }
    if (timeline_.ready() && tickCount_ != seen && !threadStuck_) {
        tSeen = std::max(tSeen, timeline_.cursor());
    }
    lock.release();
    if (own) {
        restore(0);
    }
}

// --- The flow's side of what is heard --------------------------------------

// The poll comes at the end of the tick it follows, as late as it can while
// that tick is heard: what the flow does next (the space bar's notice line
// and the ending) comes after the whole of it. A device that holds more
// than the lead cannot wait for the whole of that: the flow comes back
// earlier by what it holds beyond, in time to queue what follows.
int64_t SoundEngine::pollEnd() const {
    const uint64_t tick = TickSchedule::offsetOf(1, timeline_.rate(), reload_);
    return timeline_.heardAt(tSeen + tick) - kPollBeforeTickEndNs - timeline_.nanosecondsFor(timeline_.heldFrames());
}

// The poll's end is taken again whenever it is woken: when the device is
// found to hold more while the flow waits (a sound server's quantum grew),
// it comes back earlier at once. The end also moves a little later while
// the flow waits, as the timeline follows the device's delay: a poll woken
// within kPollSlackNs of its end is over, still inside the tick it follows,
// rather than waiting again for the fraction of a millisecond it moved.
void SoundEngine::catchUp() {
    if (tDepth > 0) {
        return;
    }
    disable();
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    const int64_t latest = monotonicNow() + kMaxCatchUpNs;
    while (timeline_.ready() && tSeen != 0 && !threadStuck_ && threadStarted_) {
        flowPolled_ = true;
        pollSample_ = tSeen;
        pollUntil_ = std::min(pollEnd(), latest);
        if (monotonicNow() + kPollSlackNs >= pollUntil_) {
            break;
        }
        polling_ = true;
        pollCut_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(pollUntil_)));
    }
    polling_ = false;
    lock.release();
    restore(0);
}

void SoundEngine::stop() {
    const int depth = tDepth;
    std::thread joining;
    int64_t deadline = 0;
    {
        Guard guard;
        if (!threadStarted_) {
            reset();
            return;
        }
        const int64_t now = monotonicNow();
        if (!stopping_) {
            endAt_ = timeline_.ready() ? std::max<uint64_t>(flowPresent(), 1) : 1;
        }


        stopping_ = true;
        ticked_.notify_all();
        wake();
        const int64_t heard = timeline_.ready() ? timeline_.heardAt(endAt_) : now;
        deadline = std::clamp(heard, now, now + kMaxCatchUpNs) + kStopWaitNs;
        if (!thread_.joinable()) {
            return;  // let go already, by an earlier stop that waited in vain
        }
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // called from a handler: the thread ends after this tick
            return;
        }
        joining = std::move(thread_);
    }
    if (depth > 0) {
        mutex_.unlock();
    }
    // A sound library call that waits on a server which stopped answering
    // may never return: the process then ends without the thread.
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done = ticked_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)),
                                  [this] { return threadDone_; });
    }
    if (done) {
        joining.join();
    } else {
        joining.detach();
    }
    if (depth > 0) {
        mutex_.lock();
    }
    Guard guard;
    tSeen = 0;
    if (done) {
        reset();
    } else {
        // Should the thread come back, it runs no handler before it sees
        // that it is to stop.
        hooked_ = false;
        handler_ = nullptr;
        held_ = deliverHeld_ = false;
    }
}

void SoundEngine::silenceFromSignal() {
    const int saved = errno;
    silenced_.store(true, std::memory_order_relaxed);
    wake();
    errno = saved;
}

// --- Back to the start ----------------------------------------------------

// Back to the state of a process that has not started the player.
void SoundEngine::reset() {
    handler_ = nullptr;
    hooked_ = masked_ = held_ = deliverHeld_ = false;
    reload_ = 65536;
    speaker_ = SpeakerState{};
    timeline_ = Timeline{};
    threadStarted_ = threadIdle_ = stopping_ = flowPolled_ = false;
    cutAt_ = endAt_ = 0;
    ++session_;
    openerBusy_ = false;
    if (offered_ != nullptr) {
        closeStream(offered_, true);
    }
    silenced_.store(false);
    tSeen = 0;
}

}  // namespace platform::hosted_sound
