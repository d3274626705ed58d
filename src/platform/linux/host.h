// The two halves of the Linux host and the hooks by which they reach each
// other, wired where the process is put together (main.cpp). The sound side
// rings the terminal's bell when there is no sound device; the terminal side
// silences the sound on every ending, signals included, before it puts the
// terminal back, and lets the sound catch up before it polls for a key.
// Hooks not wired do nothing, so each half runs on its own in its tests.
#pragma once

namespace platform::linux_host {

struct SoundHooks {
    // Lets what the run decided be heard to its last tick, then ends the
    // stream and the tick thread; waits for a thread stuck in the sound
    // library only a short while.
    void (*stop)() = nullptr;
    // Async-signal-safe: only keeps anything more from being heard.
    void (*silenceFromSignal)() = nullptr;
    // Returns once the ticks this thread has seen are heard, so that a key
    // poll comes when its tick is heard, not a device buffer early.
    void (*catchUp)() = nullptr;
};

struct BellHooks {
    bool (*available)() = nullptr;
    void (*ring)() = nullptr;
};

// Terminal side: its bell, and the sound it calls through the hooks given.
BellHooks terminalBell();
void useSound(const SoundHooks& hooks);
void stopSound();
void silenceSoundFromSignal();
void catchUpWithSound();

// Sound side: its hooks, and the bell it rings through the hooks given.
SoundHooks soundSide();
void useBell(const BellHooks& hooks);

}  // namespace platform::linux_host
