// The sound engine's tick thread (engine.h), in its steps: pace, run the
// due ticks, render, write, follow the device's clock, ring the bell when
// there is no device, and end. The device's life is its keeper's
// (device_keeper.h).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

#include "platform/hosted_sound/engine.h"
#include "platform/hosted_sound/tick_thread_state.h"

namespace platform::hosted_sound {

void SoundEngine::threadMain() {
    Output out;
    {
        Guard guard;
        out.keeper = DeviceKeeper(device_);
    }
    open(out);
    for (;;) {
        adoptOffered(out);
        if (endIsHeard(out)) {
            break;
        }
        if (silenced_.load() && out.keeper.stream() != nullptr) {
            loseDevice(out, false);
        }
        if (waitWhileIdle(out)) {
            continue;
        }
        lookForDevice(out);
        if (!pace(out)) {
            continue;
        }
        ringDueBells(out);
        cutIfDue(out);
        Chunk chunk;
        runDueTicks(out, chunk);
        if (chunk.frames == 0) {
            continue;
        }
        render(out, chunk);
        write(out, chunk);
    }
    out.keeper.release();
    Guard guard;
    threadDone_ = true;
    ticked_.notify_all();
}

// Idle while the player is idle: the stream is let run dry, and nothing
// wakes the thread but the flow.
bool SoundEngine::waitWhileIdle(Output& out) {
    bool idle = false;
    bool resume = false;
    bool ranDry = false;
    {
        Guard guard;
        const bool active = hooked_ || speaker_.gate || timeline_.hasSnapshots() || out.bellCount > 0 ||
                            cutAt_ != 0 || stopping_;
        if (!active) {
            threadIdle_ = true;
            idle = true;
        } else if (threadIdle_ || resumed_) {
            ranDry = timeline_.ready() && timeline_.heardBy(monotonicNow()) >= timeline_.rendered();
            // A stream that ran dry starts again where its next reading
            // says; one that still plays goes on as it was, its readings
            // filtered as before.
            if (ranDry) {
                timeline_.resyncClock();
            }
            wakeIfIdle();
            resumed_ = false;
            resume = true;
        }
    }
    if (idle) {
        waitForWake(0);
        return true;
    }
    if (resume) {
        if (out.keeper.stream() != nullptr && out.keeper.device().resume(out.keeper.stream()) < 0) {
            loseDevice(out, false);
        }
        out.padToTimeline = false;
    }
    return false;
}

// Pace: until what is left to play falls to the low mark, or a bell, a cut, the
// ending or the next look for a device is due. False when woken early.
bool SoundEngine::pace(Output& out) {
    int64_t deadline = 0;
    {
        Guard guard;
        deadline = timeline_.refillAt();
        if (!timeline_.withDevice() && timeline_.tickedYet()) {
            deadline = changeToRender_ ? 0 : std::max(deadline, monotonicNow() + kClockStepNs);
        }
        if (stopping_ && (timeline_.rendered() >= endAt_ || out.keeper.stream() == nullptr)) {
            deadline = std::numeric_limits<int64_t>::max();  // nothing more to render
        }
        if (out.bellCount > 0) {
            deadline = std::min(deadline, timeline_.heardAt(out.bells[0]));
        }
        if (cutAt_ != 0) {
            deadline = std::min(deadline, timeline_.heardAt(cutAt_));
        }
        if (stopping_) {
            deadline = std::min(deadline, out.endCheckAt != 0 ? out.endCheckAt : timeline_.heardAt(endAt_));
        }
        if (out.keeper.waitsToOpen()) {
            deadline = std::min(deadline, out.keeper.nextOpenAt());
        }
    }
    if (monotonicNow() >= deadline) {
        return true;
    }
    return waitForWake(std::max<int64_t>(deadline, 1));
}

// Run the due ticks: those of the samples to render now that no waiter has
// run, and take the speaker's changes in them. What is rendered reaches as
// far as the flow has run its ticks, and at least the lead past what is
// heard.
void SoundEngine::runDueTicks(Output& out, Chunk& chunk) {
    bool stalled = false;
    bool lost = false;
    takeDueTicks(out, chunk, stalled, lost);
    if (stalled || lost) {
        loseDevice(out, stalled);
    }
}

void SoundEngine::takeDueTicks(Output& out, Chunk& chunk, bool& stalled, bool& lost) {
    long room = std::numeric_limits<long>::max();
    if (out.keeper.stream() != nullptr) {
        room = out.keeper.device().room(out.keeper.stream());
        if (room < 0) {
            loseDevice(out, false);
            room = std::numeric_limits<long>::max();
        }
    }
    out.due.clear();
    Guard guard;
    if (stopping_ && (timeline_.rendered() >= endAt_ || out.keeper.stream() == nullptr)) {
        return;
    }
    if (timeline_.ranDry(monotonicNow())) {
        restartTimeline(out);
    }
    const int64_t now = monotonicNow();
    const uint64_t rendered = timeline_.rendered();
    if (rendered > timeline_.heardBy(now) + timeline_.lowFrames() && !changeToRender_) {
        return;  // woken for a bell or a cut
    }
    const uint64_t target = timeline_.renderTarget(now, changeToRender_, flowCeiling(now));
    changeToRender_ = false;
    uint64_t frames = std::min<uint64_t>(target - rendered, out.block.size());
    if (out.padToTimeline) {
        frames = std::min<uint64_t>(frames, static_cast<uint64_t>(room) / 2);
    }
    frames = std::min<uint64_t>(frames, static_cast<uint64_t>(room));
    if (out.keeper.stream() == nullptr && !timeline_.tickedYet()) {
        frames = std::max<uint64_t>(frames, 1);  // the run's first tick, at once
    }
    if (frames == 0 && out.keeper.stream() == nullptr) {
        return;  // without a device, nothing is due yet
    }
    if (frames == 0) {
        noteRefusal(out, stalled, lost);
        return;
    }
    out.refusedSince = 0;
    // A flow that waits at the horizon runs its own ticks up to the new one
    // first: run here, ticks it waits for would pass by unseen.
    timeline_.extendHorizon(now);
    yieldToWaiters(out);
    const uint64_t before = tickCount_;
    chunk.start = rendered;
    chunk.frames = static_cast<size_t>(frames);
    const uint64_t end = chunk.start + frames;
    runTicksUntil(end);
    timeline_.render(end, out.due);
    figures_.rendered = end;
    stallSeen_ = false;
    if (waiters_ > 0 && (tickCount_ != before || (hooked_ && timeline_.tickBeforeHorizon()))) {
        ticked_.notify_all();
    }
    chunk.tap = tap_;
    chunk.tapContext = tapContext_;
    chunk.withBell = (!timeline_.withDevice() || bell_.alongside) && !silenced_.load();
}

// A device that takes nothing is lost at once when its stream says so (a
// sound server that died: its delay fails), and let go after a stall
// period when it only stops answering.
void SoundEngine::noteRefusal(Output& out, bool& stalled, bool& lost) {
    if (out.keeper.device().delay(out.keeper.stream()) < 0) {
        lost = true;
        return;
    }
    const int64_t now = monotonicNow();
    if (out.refusedSince == 0) {
        out.refusedSince = now;
    } else if (now - out.refusedSince > kStallNs) {
        stalled = true;
    }
}

// Under the guard: the ticks that a waiting flow can run itself are its
// own, the first ones of a run too: it sees the state after each of them.
// Before the stream's first write, all those the flow runs up to its first
// poll are: a run that ends there (redirected input, a key typed ahead) is
// then played to its ending's sample, where a stream written past it would
// have to be cut as it is heard, which a device may do only roughly. So are
// those of a flow back from its poll, or due back, that has not yet run
// the ticks up to its next one: the renderer would otherwise run them with
// the notes queued before the poll, and past them.
bool SoundEngine::flowRunsTicks(int64_t now) const {
    return waiters_ > 0 || !timeline_.tickedYet() || (timeline_.rendered() == 0 && !flowPolled_) ||
           (flowPolled_ && (!polling_ || pollUntil_ <= now));
}

// Under the guard: how far the renderer may run the ticks by itself. The
// flow queues its notes ahead of the ticks it has seen, and once it polls,
// what it queued before the poll plays on until it is back: the renderer
// runs no tick more than kFlowLeadUs past the poll's, so that the flow,
// back in time, still finds those notes waiting. A flow that is not polling
// is taken to stand where the device is heard next.
uint64_t SoundEngine::flowCeiling(int64_t now) const {
    const uint64_t flowLead = timeline_.framesOf(int64_t{kFlowLeadUs} * 1000);
    if (polling_) {
        return pollSample_ + flowLead;
    }
    return timeline_.heardBy(now) + timeline_.heldFrames() + flowLead;
}

// The flow is given until shortly before the device would run dry, or a
// while when it holds nothing yet. Without a device the renderer runs no
// tick before it is due, so that the flow has it as it would have it on the
// PC.
void SoundEngine::yieldToWaiters(Output& out) {
    const int64_t now = monotonicNow();
    if (out.keeper.stream() == nullptr || !flowRunsTicks(now) || !canRunAhead()) {
        return;
    }
    ticked_.notify_all();
    const int64_t dry = timeline_.heardAt(timeline_.rendered());
    int64_t until = dry <= now ? now + kYieldNs : std::min(now + kYieldNs, dry - kYieldNs / 3);
    if (out.bellCount > 0) {
        until = std::min(until, timeline_.heardAt(out.bells[0]));
    }
    yielding_ = true;
    std::unique_lock<std::mutex> lock(mutex_, std::adopt_lock);
    ticked_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until)),
                       [this] { return !flowRunsTicks(monotonicNow()) || !canRunAhead(); });
    lock.release();
    yielding_ = false;
}

// Under the guard: the timeline ran dry, nothing rendered for what was to
// be heard by now. The process was stopped, or the device took nothing:
// whatever played meanwhile, the chime goes on from where it stood, heard
// from now on, as after the player idled. Rendering what was missed in one
// go would run its ticks faster than real time and the ticks after the
// flow's poll early, and the device would play it late.
// With a device the restart is placed as far ahead as the renderer may yet
// leave its ticks to the flow (until a third of the yield before the device
// would run dry), and the stream padded onto it, so that the first note
// after it lands where the timeline says.
void SoundEngine::restartTimeline(Output& out) {
    const int64_t now = monotonicNow();
    timeline_.restart(now + (out.keeper.stream() != nullptr ? kYieldNs * 2 / 3 : 0), monotonicNow());
    out.padToTimeline = out.keeper.stream() != nullptr;
    ++figures_.restarts;
}

// Render the speaker's changes into the block; note where the bell is due.
void SoundEngine::render(Output& out, Chunk& chunk) {
    size_t pos = 0;
    for (const Snapshot& s : out.due) {
        const size_t at = static_cast<size_t>(std::max(s.sample, chunk.start) - chunk.start);
        if (at > pos) {
            out.wave.render(out.block.data() + pos, at - pos);
            pos = at;
        }
        const SpeakerState before = out.wave.state();
        const bool wasSounding = out.wave.sounding();
        out.wave.set(s.state);
        const bool noteStarts = out.wave.sounding() && (!wasSounding || before.divisor != s.state.divisor);
        if (noteStarts && chunk.withBell && (!out.bellRung || s.sample - out.lastBell >= out.bellGap) &&
            out.bellCount < kMaxBells) {
            out.bells[out.bellCount++] = s.sample;
            out.bellRung = true;
            out.lastBell = s.sample;
        }
    }
    out.wave.render(out.block.data() + pos, chunk.frames - pos);
    if (silenced_.load()) {
        std::fill_n(out.block.begin(), chunk.frames, int16_t{0});
    }
    if (chunk.tap != nullptr) {
        chunk.tap(out.block.data(), chunk.frames, chunk.tapContext);
    }
}

// Write the block to the device. A stream that starts again is put where
// the timeline hears the block, after what the device still holds (the
// silence a reopened stream was primed with): silence first when the block
// is due later, and the block's start left out when that is heard by then
// already (a stream reopened while the timeline ran on the clock).
void SoundEngine::write(Output& out, Chunk& chunk) {
    if (out.keeper.stream() == nullptr || silenced_.load()) {
        return;
    }
    size_t skip = 0;
    if (out.padToTimeline) {
        out.padToTimeline = false;
        // A failed reading is left to the write to tell.
        const long held = std::max(0L, out.keeper.device().delay(out.keeper.stream()));
        uint64_t pad = 0;
        {
            Guard guard;
            const int64_t due = timeline_.heardAt(chunk.start) - monotonicNow() -
                                timeline_.nanosecondsFor(static_cast<uint64_t>(held));
            pad = std::min<uint64_t>(timeline_.framesOf(due), out.silence.size());
            skip = static_cast<size_t>(std::min<uint64_t>(timeline_.framesOf(-due), chunk.frames));
        }
        if (pad > 0 && out.keeper.device().write(out.keeper.stream(), out.silence.data(), pad) < 0) {
            loseDevice(out, false);
            return;
        }
    }
    const long n = out.keeper.device().write(out.keeper.stream(), out.block.data() + skip, chunk.frames - skip);
    if (n < 0) {
        loseDevice(out, false);
        return;
    }
    followDeviceClock(out, chunk.start + chunk.frames);
}

// Follow the device's clock: the sample just written is heard `delay`
// frames from now.
void SoundEngine::followDeviceClock(Output& out, uint64_t written) {
    const Device& device = out.keeper.device();
    const Stream stream = out.keeper.stream();
    const long d = device.delay(stream);
    const long room = device.room(stream);
    const int64_t now = monotonicNow();
    Guard guard;
    figures_.underruns = device.underruns(stream);
    const uint64_t held = timeline_.heldFrames();
    timeline_.followDevice(DeviceReading{written, d, room, out.keeper.format().bufferFrames}, now);
    // The flow's poll ends earlier by what the device holds more: it is
    // woken for a step that a server's quantum makes, not for the jitter
    // of the readings.
    if (polling_ && timeline_.heldFrames() > held + timeline_.framesOf(kPollCutStepNs)) {
        pollCut_.notify_all();
    }
}

// Fall back to the bell: ring those that are due.
void SoundEngine::ringDueBells(Output& out) {
    size_t due = 0;
    {
        Guard guard;
        const uint64_t heard = timeline_.heardBy(monotonicNow());
        while (due < out.bellCount && out.bells[due] <= heard) {
            ++due;
        }
    }
    if (due == 0) {
        return;
    }
    std::copy(out.bells.begin() + static_cast<long>(due), out.bells.begin() + static_cast<long>(out.bellCount),
              out.bells.begin());
    out.bellCount -= due;
    if (!silenced_.load() && ringBell()) {
        Guard guard;
        ++figures_.bells;
    }
}

}  // namespace platform::hosted_sound
