// The keystroke service on the terminal. Every key comes as the enhanced
// interface reports it, whichever interface is asked for.
#include "platform/keystrokes.h"

#include "platform/linux/console.h"
#include "platform/linux/terminal.h"

namespace platform::keystrokes {

bool keystrokeWaiting(bool) {
    auto* input = linux_host::console().input();
    return input != nullptr && input->keyWaiting(linux_host::terminal());
}

KeyEntry takeKeystroke(bool) {
    auto* input = linux_host::console().input();
    return input != nullptr ? input->take() : 0;
}

}  // namespace platform::keystrokes
