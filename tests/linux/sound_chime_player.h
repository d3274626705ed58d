// A player that drives the timer seam the way the sound service does: a
// queue of notes taken by a handler on every player tick, the wait of
// `sound` (while the waiting-note count OR ticks left is 2 or more), the
// start, stop and reset sequences. The tests and the benchmark use it to run
// whole sessions against the Linux host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/timer.h"

namespace plix_test {

class ChimePlayer {
public:
    static constexpr uint16_t kChime[3] = {1988, 2386, 1704};  // 600, 500, 700 Hz
    static constexpr uint16_t kNoteTicks = 33;

    // Queues one note and starts the player; waits first, as `sound` does,
    // until at most one note waits and the one sounding has one tick left.
    static void sound(uint16_t divisor, uint16_t length) {
        namespace t = platform::timer;
        const t::InterruptState s = t::disableInterrupts();
        while ((waiting_ | ticksLeft_) >= 2) {
            t::waitForTick();
        }
        queue_[(head_ + count_) % queue_.size()] = Note{length, divisor};
        ++count_;
        ++waiting_;
        t::restoreInterrupts(s);
        start();
    }

    static void chimePass() {
        for (uint16_t divisor : kChime) {
            sound(divisor, kNoteTicks);
        }
    }

    // What the service's shut-down does: silent at once, queue dropped.
    static void shutDown() {
        namespace t = platform::timer;
        const t::InterruptState s = t::disableInterrupts();
        reset();
        t::restoreInterrupts(s);
    }

    static bool running() {
        namespace t = platform::timer;
        const t::InterruptState s = t::disableInterrupts();
        const bool r = running_;
        t::restoreInterrupts(s);
        return r;
    }

private:
    struct Note {
        uint16_t length;
        uint16_t divisor;
    };

    static void start() {
        namespace t = platform::timer;
        // The chain counter is shared with the handler: reset under the guard.
        const t::InterruptState s = t::disableInterrupts();
        chain_ = 0;
        t::maskTimerInterrupt();
        if (!running_) {
            running_ = true;
            t::hookTimer(tick);
            t::setTimerReload(2048);
            t::prepareSpeakerTimer();
            t::setSpeaker(true);
        }
        t::unmaskTimerInterrupt();
        t::restoreInterrupts(s);
    }

    static void stop() {
        namespace t = platform::timer;
        const t::InterruptState s = t::disableInterrupts();
        t::maskTimerInterrupt();
        reset();
        t::unmaskTimerInterrupt();
        t::restoreInterrupts(s);
    }

    static void reset() {
        namespace t = platform::timer;
        running_ = false;
        waiting_ = 0;
        ticksLeft_ = 0;
        head_ = count_ = 0;
        t::setSpeaker(false);
        t::unhookTimer();
        t::setTimerReload(0);
    }

    static void tick() {
        namespace t = platform::timer;
        if (ticksLeft_ == 0 || --ticksLeft_ == 0) {
            if (count_ == 0) {
                stop();
            } else {
                const Note note = queue_[head_];
                head_ = (head_ + 1) % queue_.size();
                --count_;
                --waiting_;
                ticksLeft_ = note.length;
                t::setPitch(note.divisor);
            }
        }
        chain_ = static_cast<uint8_t>(chain_ - 8);
        if (chain_ == 0) {
            t::passTickOn();
        } else {
            t::endOfInterrupt();
        }
    }

    static inline std::array<Note, 38> queue_{};
    static inline size_t head_ = 0;
    static inline size_t count_ = 0;
    static inline bool running_ = false;
    static inline uint16_t waiting_ = 0;
    static inline uint16_t ticksLeft_ = 0;
    static inline uint8_t chain_ = 0;
};

}  // namespace plix_test
