// The two halves of the Windows host and the hooks by which they reach each
// other, wired where the process is put together (main.cpp). The sound side
// rings the console's bell when there is no audio endpoint; the console side
// silences the sound on every ending, the control handler's included,
// before it puts the console back, and lets the sound catch up before it
// polls for a key. Hooks not wired do nothing, so each half runs on its own
// in its tests.
#pragma once

#include <cstdint>

namespace platform::windows_host {

struct SoundHooks {
    // Lets what the run decided be heard to its last tick, then ends the
    // stream and its thread.
    void (*stop)() = nullptr;
    // From any thread: only keeps anything more from being heard.
    void (*silence)() = nullptr;
    // Returns once the ticks this thread has seen are heard, so that a key
    // poll comes when its tick is heard, not a device buffer early.
    void (*catchUp)() = nullptr;
};

struct BellHooks {
    bool (*available)() = nullptr;
    void (*ring)() = nullptr;
};

// Console side: its bell, and the sound it calls through the hooks given.
BellHooks consoleBell();
void useSound(const SoundHooks& hooks);
void stopSound();
void silenceSound();
void catchUpWithSound();

// The one exit of the process: the sound heard to its end, the console put
// back, the floating-point control word as found, then ExitProcess.
[[noreturn]] void endProcess(uint8_t code);

}  // namespace platform::windows_host
