// The sound as the console side sees it, and the one exit.
#include <windows.h>

#include "platform/windows/console.h"
#include "platform/windows/floating_point.h"
#include "platform/windows/host.h"

namespace platform::windows_host {
namespace {

// Set once, before the console's control handler is installed.
SoundHooks gSound;

}  // namespace

BellHooks consoleBell() {
    BellHooks hooks;
    hooks.available = [] { return console().bellAvailable(); };
    hooks.ring = [] { console().ringBell(); };
    return hooks;
}

void useSound(const SoundHooks& hooks) { gSound = hooks; }

void stopSound() {
    if (gSound.stop != nullptr) {
        gSound.stop();
    }
}

void silenceSound() {
    if (gSound.silence != nullptr) {
        gSound.silence();
    }
}

void catchUpWithSound() {
    if (gSound.catchUp != nullptr) {
        gSound.catchUp();
    }
}

void endProcess(uint8_t code) {
    stopSound();
    console().putBack();
    floating_point::remove();
    ExitProcess(code);
}

}  // namespace platform::windows_host
