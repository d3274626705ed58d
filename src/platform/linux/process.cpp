/*
 * Ends the process and forwards sound requests to the hooks given to useSound(); a hook left null
 * makes its request do nothing.
 */
#include "platform/linux/process.h"

#include <unistd.h>

#include "platform/linux/host.h"
#include "platform/linux/teardown.h"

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
    // Must come first: _exit ends the process at once, without running atexit handlers or static
    // destructors.
    teardown::full();
    _exit(code);
}

}  // namespace platform::linux_host
