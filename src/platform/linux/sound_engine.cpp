#include "platform/linux/sound_engine.h"

#include <fenv.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>

#include <cerrno>
#include <vector>

#include "platform/linux/alsa_stream.h"
#include "platform/linux/host.h"

namespace platform::linux_host {

int64_t monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleepUntil(int64_t when) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(when / 1000000000);
    ts.tv_nsec = static_cast<long>(when % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

thread_local int tDepth = 0;
thread_local bool tAhead = false;
thread_local uint64_t tAheadSample = 0;

Engine engine;

void Engine::ensureThread() {
    if (threadStarted) {
        return;
    }
    if (wakeFd.load() < 0) {
        wakeFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    }
    figures = sound::Figures{};
    stopping = false;
    threadDone = threadStuck = stallSeen = false;
    ticksSinceBell = kBellTicks;
    threadIdle = false;
    threadStarted = true;
    // Signals sent to the process are the main flow's to handle: the tick
    // thread, and the threads the sound libraries start from it, block
    // them from their first instruction on. Faults stay with the thread.
    sigset_t blocked;
    sigset_t previous;
    sigfillset(&blocked);
    for (int fault : {SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
        sigdelset(&blocked, fault);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    thread = std::thread([] {
        // Nor does it take over the flow's floating-point traps.
        fesetenv(FE_DFL_ENV);
        pthread_setname_np(pthread_self(), "plix-sound");
        engine.threadMain();
    });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Back to the state of a process that has not started the player.
void Engine::reset() {
    handler = nullptr;
    hooked = masked = held = deliverHeld = false;
    reload = 65536;
    speaker = SpeakerState{};
    schedule = TickSchedule{};
    ready = false;
    rate = 0;
    rendered = cursor = horizon = chunk = lead = 0;
    tickedYet = false;
    deviceOpen = false;
    snapshots.clear();
    threadStarted = threadIdle = stopping = false;
    silenced.store(false);
    tAhead = false;
}

void Engine::stop() {
    const int depth = tDepth;
    std::thread joining;
    {
        Guard guard;
        if (!threadStarted) {
            reset();
            return;
        }
        stopping = true;
        ticked.notify_all();
        wake();
        if (!thread.joinable()) {
            return;  // let go already, by an earlier stop that waited in vain
        }
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // called from a handler: the thread ends after this tick
            return;
        }
        joining = std::move(thread);
    }
    if (depth > 0) {
        mutex.unlock();
    }
    // A sound library call that waits on a server which stopped answering
    // may never return: the process then ends without the thread.
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        done = ticked.wait_for(lock, std::chrono::nanoseconds(kStopWaitNs), [this] { return threadDone; });
    }
    if (done) {
        joining.join();
    } else {
        joining.detach();
    }
    if (depth > 0) {
        mutex.lock();
    }
    Guard guard;
    if (done) {
        reset();
    } else {
        // Should the thread come back, it runs no handler before it sees
        // that it is to stop.
        hooked = false;
        handler = nullptr;
        held = deliverHeld = false;
    }
}

// --- The tick thread -------------------------------------------------------

namespace {

// Stalled: the device has taken nothing for kStallNs.
enum class Wait : uint8_t { Ready, Woken, Lost, Stalled };

void drain(int fd) {
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof value);
}

// Waits for the wake-up descriptor, until `deadline` (monotonic ns, an
// absolute time on the timer descriptor) if not 0. Without the descriptors
// (the process ran out of them) it looks again every few milliseconds.
Wait waitForWake(int wakeFd, int timerFd, int64_t deadline) {
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {timerFd, POLLIN, 0}};
    const bool onTimer = deadline != 0 && timerFd >= 0;
    if (onTimer) {
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(deadline / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(deadline % 1000000000);
        timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
    }
    for (;;) {
        int timeout = -1;
        if (wakeFd < 0 || (deadline != 0 && !onTimer)) {
            timeout = 5;
            if (deadline != 0 && !onTimer && monotonicNow() >= deadline) {
                return Wait::Ready;
            }
        }
        const int r = ::poll(fds, onTimer ? 2 : 1, timeout);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (fds[0].revents != 0) {
            drain(wakeFd);
            return Wait::Woken;
        }
        if (onTimer && fds[1].revents != 0) {
            drain(timerFd);
            return Wait::Ready;
        }
        if (r < 0 || (r == 0 && deadline == 0)) {
            return Wait::Woken;  // look at the state again
        }
    }
}

// Waits until the device has room for a chunk: for the time the device
// takes to play what is missing, on the timer. (The poll descriptors of some
// plugins, PulseAudio's among them, report room whenever the server asks for
// data, whatever the wake-up threshold, so they are not waited on.)
Wait waitForRoom(AlsaStream& stream, int wakeFd, int timerFd, size_t chunk, unsigned rate, bool& pacing,
                 uint64_t& underruns) {
    int64_t since = 0;
    long lastAvail = -1;
    for (;;) {
        const long avail = stream.avail();
        if (avail == -EPIPE) {
            if (stream.recoverUnderrun(-EPIPE) < 0) {
                return Wait::Lost;
            }
            ++underruns;
            continue;
        }
        if (avail < 0) {
            return Wait::Lost;
        }
        if (static_cast<size_t>(avail) >= chunk) {
            return Wait::Ready;
        }
        pacing = true;
        const int64_t now = monotonicNow();
        if (since == 0 || avail != lastAvail) {
            since = now;  // the device is moving
            lastAvail = avail;
        } else if (now - since > kStallNs) {
            return Wait::Stalled;
        }
        // Half a period more: some plugins report room only a period at a
        // time, and a second wake-up would be wasted.
        const uint64_t missing = chunk - static_cast<size_t>(avail) + stream.periodFrames() / 2;
        if (waitForWake(wakeFd, timerFd, now + nanosecondsOf(missing, rate)) == Wait::Woken) {
            return Wait::Woken;
        }
    }
}

}  // namespace

void Engine::threadMain() {
    AlsaStream stream;
    std::string name;
    bool tryDevice = false;
    {
        Guard guard;
        name = deviceName;
        tryDevice = useDevice;
    }
    AlsaStream::Request request;
    request.device = name.c_str();
    request.rate = kRate;
    request.bufferUs = kBufferUs;
    request.periodUs = kPeriodUs;
    const int openError = tryDevice ? stream.open(request) : -ENODEV;

    {
        Guard guard;
        if (openError == 0) {
            rate = stream.rate();
            chunk = stream.chunkFrames();
            lead = stream.bufferFrames();
            deviceOpen = true;
        } else {
            rate = kRate;
            chunk = kRate / 20;  // 50 ms
            lead = 0;  // nothing is buffered ahead of what is heard
            figures.openError = openError;
        }
        schedule.setRate(rate);
        ready = true;
        anchorStart(0);
        horizon = rendered + kChunksAhead * chunk;
        ticked.notify_all();
    }

    const int wfd = wakeFd.load();
    std::vector<int16_t> block(chunk);
    std::vector<Snapshot> due;
    due.reserve(kSnapshotCapacity);
    SquareWave wave(rate);
    const uint64_t bellGap = TickSchedule::offsetOf(kBellTicks, rate, 2048) - 2;
    bool bellRung = false;
    uint64_t lastBell = 0;
    bool pacing = false;  // the device has made us wait for room since it (re)started

    auto loseDevice = [&](bool lost, bool stalled = false) {
        if (stalled) {
            stream.abandon();
        } else {
            stream.close();
        }
        Guard guard;
        if (deviceOpen && lost) {
            ++figures.deviceLost;
        }
        deviceOpen = false;
        lead = 0;
        anchor(0);
        pacing = false;
    };

    for (;;) {
        if (silenced.load() && stream.isOpen()) {
            loseDevice(false);
        }
        bool idle = false;
        bool resume = false;
        int64_t deadline = 0;
        const size_t frames = block.size();
        {
            Guard guard;
            if (stopping || threadStuck) {
                break;
            }
            const bool active = hooked || speaker.gate || !snapshots.empty();
            if (!active) {
                threadIdle = true;
                idle = true;
            } else if (threadIdle) {
                threadIdle = false;
                resume = true;
            }
        }
        if (idle) {
            waitForWake(wfd, timerFd, 0);
            continue;
        }
        if (resume) {
            // The stream was let run dry while the player was idle.
            uint64_t fill = 0;
            if (stream.isOpen()) {
                if (stream.restartIfStopped() < 0) {
                    loseDevice(true);
                } else {
                    const long d = stream.delay();
                    fill = d > 0 ? static_cast<uint64_t>(d) : 0;
                }
            }
            pacing = false;
            Guard guard;
            anchorStart(fill);
        }

        if (stream.isOpen()) {
            uint64_t underruns = 0;
            const Wait w = waitForRoom(stream, wfd, timerFd, frames, rate, pacing, underruns);
            if (underruns > 0) {
                Guard guard;
                figures.underruns += underruns;
                anchorStart(0);
                pacing = false;
            }
            if (w == Wait::Woken) {
                continue;
            }
            if (w == Wait::Lost || w == Wait::Stalled) {
                loseDevice(true, w == Wait::Stalled);
                continue;
            }
        }
        if (!pacing) {
            // Never ahead of real time, also on a device that takes
            // everything at once: the monotonic clock has the last word.
            {
                Guard guard;
                deadline = timeOf(rendered + frames);
            }
            if (monotonicNow() < deadline && waitForWake(wfd, timerFd, deadline) == Wait::Woken) {
                continue;
            }
        }

        // Run the ticks of the chunk that no waiter has run, and take the
        // speaker's changes in it.
        uint64_t start = 0;
        sound::RenderTap tapNow = nullptr;
        void* tapContextNow = nullptr;
        bool withBell = false;
        due.clear();
        {
            Guard guard;
            if (stopping || threadStuck) {
                break;
            }
            const uint64_t before = tickCount;
            start = rendered;
            const uint64_t end = start + frames;
            runTicksUntil(end);
            while (snapshots.frontBefore(end)) {
                due.push_back(snapshots.pop());
            }
            rendered = end;
            figures.rendered = end;
            stallSeen = false;
            horizon = end + kChunksAhead * chunk;
            if (waiters > 0 && (tickCount != before || (hooked && schedule.next() < horizon))) {
                ticked.notify_all();
            }
            tapNow = tap;
            tapContextNow = tapContext;
            withBell = !deviceOpen && !silenced.load();
        }

        // Render the chunk.
        bool ring = false;
        size_t pos = 0;
        for (const Snapshot& s : due) {
            const size_t at = static_cast<size_t>(std::max(s.sample, start) - start);
            if (at > pos) {
                wave.render(block.data() + pos, at - pos);
                pos = at;
            }
            const SpeakerState before = wave.state();
            const bool wasSounding = wave.sounding();
            wave.set(s.state);
            const bool noteStarts = wave.sounding() && (!wasSounding || before.divisor != s.state.divisor);
            if (noteStarts && withBell && (!bellRung || s.sample - lastBell >= bellGap)) {
                ring = true;
                bellRung = true;
                lastBell = s.sample;
            }
        }
        wave.render(block.data() + pos, frames - pos);
        if (silenced.load()) {
            std::fill(block.begin(), block.end(), int16_t{0});
        }
        if (tapNow != nullptr) {
            tapNow(block.data(), frames, tapContextNow);
        }

        if (stream.isOpen() && !silenced.load()) {
            size_t written = 0;
            bool lost = false;
            bool stalled = false;
            while (written < frames) {
                const long n = stream.write(block.data() + written, frames - written);
                if (n == -EPIPE) {
                    if (stream.recoverUnderrun(-EPIPE) < 0) {
                        lost = true;
                        break;
                    }
                    Guard guard;
                    ++figures.underruns;
                    anchor(frames - written);
                    pacing = false;
                    continue;
                }
                if (n == -EAGAIN || n == 0) {
                    // Room was reported a moment ago: give the device a period.
                    uint64_t ignored = 0;
                    bool pacingNow = pacing;
                    const size_t period = std::min<size_t>(frames - written, stream.periodFrames());
                    const Wait w = waitForRoom(stream, wfd, timerFd, period, rate, pacingNow, ignored);
                    if (w == Wait::Lost || w == Wait::Stalled) {
                        lost = true;
                        stalled = w == Wait::Stalled;
                    }
                    if (w != Wait::Ready) {
                        break;
                    }
                    continue;
                }
                if (n < 0) {
                    lost = true;
                    break;
                }
                written += static_cast<size_t>(n);
            }
            if (lost) {
                loseDevice(true, stalled);
                continue;
            }
            // Follow the device's clock: the sample just written is heard
            // `delay` frames from now.
            const long d = stream.delay();
            if (pacing && d > 0) {
                Guard guard;
                const int64_t measured =
                    monotonicNow() + nanosecondsOf(static_cast<uint64_t>(d), rate) - nanosecondsOf(rendered, rate);
                const int64_t off = measured - t0;
                t0 += (off > kResyncNs || off < -kResyncNs) ? off : off / 8;
            }
        } else if (ring) {
            if (ringBell()) {
                Guard guard;
                ++figures.bells;
            }
        }
    }
    stream.close();
    Guard guard;
    threadDone = true;
    ticked.notify_all();
}


}  // namespace platform::linux_host
