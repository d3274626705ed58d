// How the sound engine's stream stops where the flow stood: cut behind what
// was written when the flow silenced the speaker, and at an ending played
// to the ending's sample and no further.
#include <algorithm>

#include "platform/hosted_sound/engine.h"
#include "platform/hosted_sound/tick_thread_state.h"

namespace platform::hosted_sound {

// The flow silenced the speaker behind what was written: the device stops
// at the sample where the flow stood, once that is heard.
void SoundEngine::cutIfDue(Output& out) {
    {
        Guard guard;
        if (cutAt_ == 0 || timeline_.heardBy(monotonicNow()) < cutAt_) {
            return;
        }
        cutAt_ = 0;
    }
    if (out.keeper.stream() == nullptr) {
        return;
    }
    if (out.keeper.device().cut(out.keeper.stream()) < 0) {
        loseDevice(out, false);
        return;
    }
    // Padded onto the timeline, which goes on as it was: the first delays
    // of a stream that starts again are the least reliable it gives (a
    // sound server's graph may be changing its quantum just then).
    out.padToTimeline = true;
}

// Stopping: the end is reached once the ending's sample is heard, as the
// device's delay tells it and as the timeline's clock does: the one,
// smoothed, can be some milliseconds early just after a start, the other
// is nothing on a device that does not play in real time, and a delay that
// stops moving once the stream is no longer fed (PipeWire's) is given up a
// few milliseconds after the timeline. Without a device by the timeline's
// clock alone; at once after a signal, or when the thread is stuck.
bool SoundEngine::endIsHeard(Output& out) {
    uint64_t end = 0;
    uint64_t written = 0;
    {
        Guard guard;
        if (threadStuck_) {
            return true;
        }
        if (!stopping_) {
            return false;
        }
        if (silenced_.load()) {
            return true;
        }
        if (out.keeper.stream() == nullptr) {
            return timeline_.heardBy(monotonicNow()) >= endAt_;  // the timing is kept without a device too
        }
        end = endAt_;
        written = timeline_.rendered();
        if (written < end) {
            return false;  // still to be written
        }
    }
    const long d = out.keeper.device().delay(out.keeper.stream());
    if (d < 0) {
        return true;
    }
    Guard guard;
    const uint64_t byDevice = written - std::min<uint64_t>(static_cast<uint64_t>(d), written);
    const int64_t now = monotonicNow();
    const uint64_t byTimeline = timeline_.heardBy(now);
    const uint64_t early = timeline_.framesOf(kEndEarlyNs);
    const uint64_t late = timeline_.framesOf(kEndLateNs);
    if ((byDevice >= end && byTimeline + early >= end) || byTimeline >= end + late) {
        return true;
    }
    const uint64_t heard = std::min(byDevice, byTimeline);
    out.endCheckAt = now + timeline_.nanosecondsFor(end - heard);
    return false;
}

}  // namespace platform::hosted_sound
