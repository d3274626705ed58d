#include "platform/linux/signals.h"

#include <pthread.h>

#include <cerrno>

#include "platform/linux/teardown.h"
#include "platform/linux/terminal.h"

namespace platform::linux_host::signals {
namespace {

struct SavedDisposition {
    bool saved = false;
    struct sigaction action {};
};

SavedDisposition gSaved[NSIG];

void change(int signo, const struct sigaction& action) {
    SavedDisposition& saved = gSaved[signo];
    if (!saved.saved) {
        sigaction(signo, &action, &saved.action);
        saved.saved = true;
    } else {
        sigaction(signo, &action, nullptr);
    }
}

void restore(int signo) {
    SavedDisposition& saved = gSaved[signo];
    if (saved.saved) {
        sigaction(signo, &saved.action, nullptr);
        saved.saved = false;
    }
}

bool ignoredAtStart(int signo) {
    struct sigaction current {};
    sigaction(signo, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

void onTermination(int signo) {
    teardown::fromSignal();
    // SA_RESETHAND gave the signal its default action back and SA_NODEFER
    // left it unblocked, so this ends the process, and the parent learns why.
    raise(signo);
}

void installStopHandler();

void onStop(int) {
    const int savedErrno = errno;
    terminal().putBack();
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &defaults, nullptr);
    // The stop happens here, as soon as the signal is unblocked. In an
    // orphaned process group the system discards it instead; either way the
    // run goes on from here.
    raise(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    installStopHandler();
    terminal().changes().positionLost = true;
    terminal().resume();
    errno = savedErrno;
}

// Also after a stop by SIGSTOP, which no handler sees.
void onContinue(int) {
    const int savedErrno = errno;
    terminal().changes().positionLost = true;
    terminal().resume();
    errno = savedErrno;
}

// Only noted here; the size is read again before the next output.
void onResize(int) {
    terminal().changes().positionLost = true;
    terminal().changes().resized = true;
}

struct sigaction handlerAction(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    return action;
}

void installStopHandler() {
    change(SIGTSTP, handlerAction(onStop, SA_RESTART));
}

}  // namespace

void ignoreBrokenPipe() {
    change(SIGPIPE, handlerAction(SIG_IGN, 0));
}

void installTerminalHandlers() {
    // SIGABRT too: an abort in a library (or std::terminate) ends the process
    // with the terminal put back.
    for (const int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGABRT}) {
        if (!ignoredAtStart(signo)) {
            change(signo, handlerAction(onTermination, static_cast<int>(SA_RESETHAND | SA_NODEFER)));
        }
    }
    if (!ignoredAtStart(SIGTSTP)) {
        installStopHandler();
    }
    change(SIGCONT, handlerAction(onContinue, SA_RESTART));
    change(SIGWINCH, handlerAction(onResize, SA_RESTART));
}

void installArithmeticHandler(InfoHandler handler) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    change(SIGFPE, action);
}

void restoreArithmeticHandler() {
    restore(SIGFPE);
}

void restoreAll() {
    for (int signo = 1; signo < NSIG; ++signo) {
        restore(signo);
    }
}

}  // namespace platform::linux_host::signals
