#include "platform/linux/process.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/linux/floating_point.h"
#include "platform/linux/host.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal.h"

namespace platform::linux_host {

namespace {

// Set once, before the first signal handler is installed.
SoundHooks gSound;

}  // namespace

void useSound(const SoundHooks& hooks) { gSound = hooks; }

void stopSound() {
    if (gSound.stop != nullptr) {
        gSound.stop();
    }
}

void silenceSoundFromSignal() {
    if (gSound.silenceFromSignal != nullptr) {
        gSound.silenceFromSignal();
    }
}

void catchUpWithSound() {
    if (gSound.catchUp != nullptr) {
        gSound.catchUp();
    }
}

void endProcess(uint8_t code) {
    // No stop or continue from here on: their handlers would take the
    // terminal back into the run's modes halfway through putting it back.
    sigset_t jobControl;
    sigemptyset(&jobControl);
    sigaddset(&jobControl, SIGTSTP);
    sigaddset(&jobControl, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &jobControl, nullptr);
    stopSound();
    // Nor an ending signal once the terminal is being put back: its handler
    // would hand the keys read ahead back a second time. The process ends
    // here with its own status instead.
    sigset_t endings;
    sigemptyset(&endings);
    for (const int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
        sigaddset(&endings, signo);
    }
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    terminal().finish();
    signals::restoreAll();
    floating_point::remove();
    _exit(code);
}

}  // namespace platform::linux_host
