// The keystroke service on the terminal. Every key comes as the standard
// interface reports it (pc_keys.h), whichever interface is asked for.
#include "platform/keystrokes.h"

#include <signal.h>

#include "platform/linux/console.h"
#include "platform/linux/process.h"
#include "platform/linux/terminal.h"

namespace platform::keystrokes {

bool keystrokeWaiting(bool) {
    auto* input = linux_host::console().input();
    if (input == nullptr) {
        return false;
    }
    linux_host::Terminal& terminal = linux_host::terminal();
    if (input->keyWaiting(terminal)) {
        return true;
    }
    // A terminal that has hung up brings no key any more. The hang-up
    // signal, which may come a moment after the terminal fails, ends the
    // process; when it is ignored, the run ends here with the status it
    // would have given.
    if (terminal.hungUp()) {
        raise(SIGHUP);
        linux_host::endProcess(128 + SIGHUP);
    }
    return false;
}

KeyEntry takeKeystroke(bool) {
    auto* input = linux_host::console().input();
    return input != nullptr ? input->take() : 0;
}

}  // namespace platform::keystrokes
