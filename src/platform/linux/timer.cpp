// The timer, the speaker and the interrupt guard of the Linux host.
//
// One tick thread renders the speaker's square wave to the ALSA device,
// about half its buffer at a time (a "chunk", 50 ms), and counts the timer's
// ticks on the device's sample clock: tick k of the hooked handler falls on
// sample origin + floor(k * rate * reload / 1193182), so that a note boundary
// lands on its exact sample. Without a device (none could be opened, or it
// was lost) the same samples are counted on the monotonic clock, and the
// terminal bell stands in for the speaker. Either way the stream never runs
// ahead of real time by more than its buffer: a device that takes samples
// faster than it plays them is held back on the monotonic clock.
//
// The guard is one mutex, taken by the tick thread to run ticks and by the
// main flow to change shared state; a thread-local depth lets guards nest.
//
// Who runs a tick. The flow's wait is `while (condition) waitForTick();` and
// its condition may hold for one tick only; run in chunks by the tick thread,
// ticks would pass it by. So ticks become due some chunks before they are
// rendered (up to `horizon`), and a thread in `waitForTick` runs the next due
// tick itself, one per call, seeing the state after every tick; the tick
// thread runs whatever is left when it renders. A thread that ran ticks ahead
// of their time gives the guard back only at the time the latest of them
// stands for (`restoreInterrupts`), so that what it does next, such as a key
// poll, keeps the ticks' real cadence. The flow thus wakes about once per
// note and the tick thread once a chunk, whatever the tick rate.
#include "platform/timer.h"

#include <fenv.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/alsa_stream.h"
#include "platform/linux/host.h"
#include "platform/linux/sound_control.h"
#include "platform/linux/square_wave.h"
#include "platform/linux/tick_schedule.h"

namespace platform::linux_host {

namespace {

constexpr unsigned kRate = 48000;           // asked of the device; the rate without one
constexpr unsigned kBufferUs = 100000;      // 100 ms of buffer
constexpr unsigned kPeriodUs = 25000;       // in four periods
constexpr unsigned kChunksAhead = 3;        // ticks become due this many chunks before rendering
constexpr size_t kSnapshotCapacity = 256;
constexpr size_t kRunAheadLimit = 192;      // a waiter runs no tick ahead past this many snapshots
constexpr int64_t kStallNs = 2000000000;    // a device that takes nothing for 2 s is lost
constexpr int64_t kMaxCatchUpNs = 250000000; // the longest a thread that ran ticks ahead waits for them
constexpr int64_t kResyncNs = 20000000;     // a device clock this far off is taken as it is
constexpr uint32_t kBellTicks = 99;         // one pass of the chime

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

// The speaker's state from a sample on. Seam calls at the same sample
// coalesce, so there is at most one snapshot per tick run ahead.
struct Snapshot {
    uint64_t sample = 0;
    SpeakerState state;
};

class SnapshotQueue {
public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    void clear() { head_ = count_ = 0; }

    // Stamps never go backwards. A full queue (which the run-ahead limit
    // keeps from happening) folds the change into the latest snapshot.
    void push(uint64_t sample, const SpeakerState& state) {
        if (count_ > 0 && (back().sample >= sample || count_ == ring_.size())) {
            back().state = state;
            return;
        }
        ring_[(head_ + count_) % ring_.size()] = Snapshot{sample, state};
        ++count_;
    }
    bool frontBefore(uint64_t end) const { return count_ > 0 && ring_[head_].sample < end; }
    Snapshot pop() {
        const Snapshot s = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return s;
    }

private:
    Snapshot& back() { return ring_[(head_ + count_ - 1) % ring_.size()]; }
    std::array<Snapshot, kSnapshotCapacity> ring_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

thread_local int tDepth = 0;             // guards held by this thread
thread_local bool tAhead = false;        // this thread ran a tick ahead of its time
thread_local uint64_t tAheadSample = 0;  // the latest such tick

class Engine {
public:
    ~Engine() { stop(); }

    // The guard.
    std::mutex mutex;
    std::condition_variable ticked;  // waiters in waitForTick

    // Everything below is guarded by `mutex`.
    void (*handler)() = nullptr;
    bool hooked = false;
    bool masked = false;
    bool held = false;         // a tick fell due while masked
    bool deliverHeld = false;  // unmasked with a tick held: one runs at the next chance
    uint32_t reload = 65536;
    SpeakerState speaker;

    // The timeline, in samples of the stream.
    TickSchedule schedule;
    bool ready = false;  // the tick thread knows the rate
    uint32_t rate = 0;
    uint64_t rendered = 0;  // samples handed to the renderer
    uint64_t cursor = 0;    // sample of the latest tick
    bool tickedYet = false;
    uint64_t horizon = 0;  // waiters may run ticks that fall before this sample
    uint64_t chunk = 0;
    uint64_t lead = 0;   // frames rendered ahead of what is heard: the buffer
    int64_t t0 = 0;      // monotonic time at which sample 0 is heard
    bool deviceOpen = false;
    SnapshotQueue snapshots;
    uint64_t tickCount = 0;  // every tick that fell due while hooked, never reset
    int waiters = 0;
    int64_t unhookedBase = 0;

    std::thread thread;
    bool threadStarted = false;
    bool threadIdle = false;
    bool stopping = false;
    std::atomic<int> wakeFd{-1};  // read by the signal handler
    int timerFd = -1;
    std::atomic<bool> silenced{false};

    bool useDevice = true;
    std::string deviceName = "default";
    sound::RenderTap tap = nullptr;
    void* tapContext = nullptr;
    sound::Figures figures;

    uint64_t stamp() const { return std::max(rendered, cursor); }
    void push() { snapshots.push(stamp(), speaker); }

    bool canRunAhead() const {
        return ready && hooked && !stopping && schedule.next() < horizon &&
               snapshots.size() < kRunAheadLimit;
    }

    // One tick falls due: it runs the handler, or is held while masked.
    void takeTick(bool onWaiter) {
        const uint64_t at = schedule.next();
        schedule.advance();
        ++tickCount;
        ++figures.ticks;
        if (masked) {
            held = true;
            ++figures.ticksHeld;
            return;
        }
        cursor = at;
        tickedYet = true;
        if (onWaiter) {
            tAhead = true;
            tAheadSample = at;
            ++figures.ticksOnWaiter;
        }
        if (handler != nullptr) {
            handler();
        }
    }

    void runHeldTick() {
        deliverHeld = false;
        if (!hooked || masked) {
            return;
        }
        cursor = stamp();
        ++tickCount;
        if (handler != nullptr) {
            handler();
        }
    }

    void runTicksUntil(uint64_t end) {
        if (deliverHeld && !masked) {
            runHeldTick();
        }
        while (ready && hooked && schedule.next() < end) {
            takeTick(false);
        }
    }

    // The time from which `sample` may be rendered, one buffer before it is
    // heard; also the time that a tick on `sample` stands for. A thread that
    // ran the tick ahead is back by then, before the chunk of the tick is
    // rendered, and runs the ticks after it itself.
    int64_t timeOf(uint64_t sample) const {
        return t0 + nanosecondsOf(sample, rate) - nanosecondsOf(lead, rate);
    }

    // Sample `rendered` is heard `fill` frames from now.
    void anchor(uint64_t fill) {
        t0 = monotonicNow() + nanosecondsOf(fill, rate) - nanosecondsOf(rendered, rate);
    }

    // The clock of a device stream that starts, or starts again, with `fill`
    // frames in it. An empty one gets one chunk at once and the next half a
    // chunk later: the device is never without sound to play, and no more
    // ticks run at once than one chunk holds, so that the flow has time for
    // its next call before the ticks after it run.
    void anchorStart(uint64_t fill) { anchor(deviceOpen ? std::max(fill, chunk / 2) : fill); }

    void wake() const {
        const int fd = wakeFd.load(std::memory_order_relaxed);
        if (fd >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
        }
    }
    void wakeIfIdle() const {
        if (threadStarted && threadIdle) {
            wake();
        }
    }

    void ensureThread();
    void stop();
    void reset();
    void threadMain();

    int64_t nextUnhookedTick(int64_t now) {
        const uint64_t periodNumerator = uint64_t{reload} * 1000000000u;  // per 1193182
        if (unhookedBase == 0 || now < unhookedBase || now - unhookedBase > 1000000000000) {
            unhookedBase = now;
        }
        const uint64_t elapsed = static_cast<uint64_t>(now - unhookedBase);
        const uint64_t n = elapsed * TickSchedule::kTimerClock / periodNumerator + 1;
        return unhookedBase + static_cast<int64_t>((n * periodNumerator + TickSchedule::kTimerClock - 1) /
                                                   TickSchedule::kTimerClock);
    }
};

Engine engine;

// Takes the guard for the length of a seam call (nesting inside the caller's).
class Guard {
public:
    Guard() : state_(timer::disableInterrupts()) {}
    ~Guard() { timer::restoreInterrupts(state_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    timer::InterruptState state_;
};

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
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // called from a handler: the thread ends after this tick
            return;
        }
        joining = std::move(thread);
    }
    if (depth > 0) {
        mutex.unlock();
    }
    joining.join();
    if (depth > 0) {
        mutex.lock();
    }
    Guard guard;
    reset();
}

// --- The tick thread -------------------------------------------------------

enum class Wait : uint8_t { Ready, Woken, Lost };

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
            return Wait::Lost;
        }
        // Half a period more: some plugins report room only a period at a
        // time, and a second wake-up would be wasted.
        const uint64_t missing = chunk - static_cast<size_t>(avail) + stream.periodFrames() / 2;
        if (waitForWake(wakeFd, timerFd, now + nanosecondsOf(missing, rate)) == Wait::Woken) {
            return Wait::Woken;
        }
    }
}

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

    auto loseDevice = [&](bool lost) {
        stream.close();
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
            if (stopping) {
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
            if (w == Wait::Lost) {
                loseDevice(true);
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
            if (stopping) {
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
                    if (w == Wait::Lost) {
                        lost = true;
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
                loseDevice(true);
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
            if (terminalBellAvailable()) {
                ringTerminalBell();
                Guard guard;
                ++figures.bells;
            }
        }
    }
    stream.close();
}

}  // namespace

}  // namespace platform::linux_host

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
        if (engine.hooked && engine.threadStarted && !engine.stopping) {
            if (engine.canRunAhead()) {
                engine.takeTick(true);
                if (engine.waiters > 0) {
                    engine.ticked.notify_all();
                }
                break;
            }
            ++engine.waiters;
            engine.ticked.wait(lock);
            --engine.waiters;
            continue;
        }
        // Not hooked: the platform's own clock ticks at 1193182 / reload Hz.
        const int64_t deadline = engine.nextUnhookedTick(monotonicNow());
        ++engine.waiters;
        const auto status = engine.ticked.wait_until(
            lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
        --engine.waiters;
        if (status == std::cv_status::timeout) {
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

void stopSound() {
    tAhead = false;
    engine.stop();
}

void silenceSoundFromSignal() {
    const int saved = errno;
    engine.silenced.store(true, std::memory_order_relaxed);
    engine.wake();
    errno = saved;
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
