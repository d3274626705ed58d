#include "platform/linux/teardown.h"

#include <pthread.h>
#include <signal.h>

#include <initializer_list>

#include "platform/linux/floating_point.h"
#include "platform/linux/host.h"
#include "platform/linux/signals.h"
#include "platform/linux/terminal.h"

namespace platform::linux_host::teardown {
namespace {

void block(std::initializer_list<int> signalNumbers) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signo : signalNumbers) {
        sigaddset(&set, signo);
    }
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

void fromSignal() {
    silenceSoundFromSignal();
    // The keys read ahead go back while the run's modes still hold: under
    // the shell's modes they would be echoed.
    terminal().handBackTypedAhead();
    terminal().putBack();
}

void full() {
    // No stop or continue from here on: their handlers would take the
    // terminal back into the run's modes halfway through putting it back.
    block({SIGTSTP, SIGCONT});
    stopSound();
    // Nor an ending signal once the terminal is being put back: its handler
    // would hand the keys read ahead back a second time.
    block({SIGTERM, SIGHUP, SIGQUIT, SIGINT});
    // The keys read ahead handed back, then the screen and the modes.
    terminal().finish();
    signals::restoreAll();
    floating_point::remove();
}

}  // namespace platform::linux_host::teardown
