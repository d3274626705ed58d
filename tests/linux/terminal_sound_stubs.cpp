// The sound side of the host, as the terminal tests see it: each call leaves
// a mark on standard error, which in the pseudo-terminal tests is the
// terminal, so a test can see that the sound stops before the terminal is
// put back.
#include <unistd.h>

#include "platform/linux/host.h"

namespace platform::linux_host {

void stopSound() {
    constexpr char kMark[] = "<stopSound>";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMark, sizeof kMark - 1);
}

void silenceSoundFromSignal() {
    constexpr char kMark[] = "<silenceSound>";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMark, sizeof kMark - 1);
}

}  // namespace platform::linux_host
