// The Linux system services of the hosted sound engine (sound_host.h), and
// the sound half of host.h over the engine.
#include "platform/linux/sound_host.h"

#include <fenv.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/host.h"

namespace platform::linux_host {

namespace {

std::atomic<int> wakeFd{-1};
int timerFd = -1;
sigset_t savedMask;

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void drain(int fd) {
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof value);
}

void wake() {
    const int saved = errno;
    const int fd = wakeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
    errno = saved;
}

// Waits for the wake-up descriptor, until `deadline` (monotonic ns, an
// absolute time on the timer descriptor) if not 0. Without the descriptors
// (the process ran out of them) it looks again every few milliseconds.
bool waitForWake(int64_t deadline) {
    const int fd = wakeFd.load(std::memory_order_relaxed);
    pollfd fds[2] = {{fd, POLLIN, 0}, {timerFd, POLLIN, 0}};
    const bool onTimer = deadline != 0 && timerFd >= 0;
    if (onTimer) {
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(deadline / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(deadline % 1000000000);
        timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
    }
    for (;;) {
        int timeout = -1;
        if (fd < 0 || (deadline != 0 && !onTimer)) {
            timeout = 5;
            if (deadline != 0 && !onTimer && monotonicNs() >= deadline) {
                return true;
            }
        }
        const int r = ::poll(fds, onTimer ? 2 : 1, timeout);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (fds[0].revents != 0) {
            drain(fd);
            return false;
        }
        if (onTimer && fds[1].revents != 0) {
            drain(timerFd);
            return true;
        }
        if (r < 0 || (r == 0 && deadline == 0)) {
            return false;  // look at the state again
        }
    }
}

// Signals sent to the process are the main flow's to handle: the tick
// thread, and the threads it and the sound libraries start, block them from
// their first instruction on. Faults stay with the thread.
void blockSignals() {
    if (wakeFd.load() < 0) {
        wakeFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    }
    sigset_t blocked;
    sigfillset(&blocked);
    for (int fault : {SIGFPE, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
        sigdelset(&blocked, fault);
    }
    pthread_sigmask(SIG_BLOCK, &blocked, &savedMask);
}

void restoreSignals() { pthread_sigmask(SIG_SETMASK, &savedMask, nullptr); }

// Nor does the tick thread take over the flow's floating-point traps.
void tickThreadBegins() {
    fesetenv(FE_DFL_ENV);
    pthread_setname_np(pthread_self(), "plix-sound");
}

}  // namespace

hosted_sound::HostHooks soundHost() {
    hosted_sound::HostHooks hooks;
    hooks.wake = wake;
    hooks.waitForWake = waitForWake;
    hooks.beforeThreadStart = blockSignals;
    hooks.afterThreadStart = restoreSignals;
    hooks.threadBegins = tickThreadBegins;
    return hooks;
}

SoundHooks soundSide() {
    SoundHooks hooks;
    hooks.stop = hosted_sound::stop;
    hooks.silenceFromSignal = hosted_sound::silenceFromSignal;
    hooks.catchUp = hosted_sound::catchUp;
    return hooks;
}

// Over a remote login the sound device plays on the far machine, where
// nobody may be listening: the bell rings on the user's terminal as well.
void useBell(const BellHooks& hooks) {
    hosted_sound::BellHooks bell;
    bell.available = hooks.available;
    bell.ring = hooks.ring;
    bell.alongside = getenv("SSH_CONNECTION") != nullptr || getenv("SSH_TTY") != nullptr;
    hosted_sound::useBell(bell);
}

}  // namespace platform::linux_host
