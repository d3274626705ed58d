// The hosted sound engine's face to the host that links it, beyond the timer
// seam (platform/timer.h): what the host wires in at start-up (its system
// services, the device, the bell), what the rest of the host calls (the
// three hooks of an ending and a key poll), and settings and figures for the
// tests and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/hosted_sound/device.h"

namespace platform::hosted_sound {

// What the engine needs of the operating system beyond standard C++. Hooks
// left unset fall back to standard C++ (a condition variable), whose wake is
// not safe in a signal handler.
struct HostHooks {
    // Wakes `waitForWake`; async-signal-safe on a host with signals.
    void (*wake)() = nullptr;
    // Waits until woken or until `deadline` (steady-clock nanoseconds; 0:
    // no deadline). True when the deadline came, false when woken (or to
    // look at the state again).
    bool (*waitForWake)(int64_t deadline) = nullptr;
    // Called on the thread that starts one of the engine's threads, around
    // the start: a host with signals blocks them there, so that every thread
    // the engine and its device start leaves them to the main flow.
    void (*beforeThreadStart)() = nullptr;
    void (*afterThreadStart)() = nullptr;
    // Called first on the tick thread (its name, its floating-point setup).
    void (*threadBegins)() = nullptr;
};

struct BellHooks {
    bool (*available)() = nullptr;
    void (*ring)() = nullptr;
    // Rung while a device plays too, where the device may be out of the
    // user's hearing (a remote login): once a pass, with the note that
    // starts it, when that note is heard.
    bool alongside = false;
};

void useHost(const HostHooks& hooks);

// The device opened when the player first starts, by name; noDevice() for
// none, with the timing on the monotonic clock and the bell standing in.
// Takes effect at the next start after `stop`.
void useDevice(const Device& device, const char* name);

// The terminal's bell: it stands in for the speaker without a device, and
// sounds beside it with `alongside`.
void useBell(const BellHooks& hooks);

// The hooks of the rest of the host.
// Lets what the run decided be heard to its last tick, then ends the stream
// and the tick thread; waits for a thread stuck in the device only a short
// while.
void stop();
// Async-signal-safe: only keeps anything more from being heard.
void silenceFromSignal();
// Returns once the ticks this thread has seen are heard, so that a key poll
// comes when its tick is heard, not a device buffer early.
void catchUp();

// Called on the tick thread with every block of samples rendered (mono, at
// the stream's rate), device or not; nullptr to stop.
using RenderTap = void (*)(const int16_t* samples, size_t count, void* context);
void setRenderTap(RenderTap tap, void* context);

struct Figures {
    bool started = false;         // the tick thread runs
    bool deviceOpen = false;      // rendering to a device (else the monotonic clock)
    int openError = 0;            // the device's error when it could not be opened
    uint32_t rate = 0;            // samples a second of the stream
    uint64_t bufferFrames = 0;    // of the device
    uint64_t leadFrames = 0;      // the most rendered by itself ahead of what is heard
    uint64_t rendered = 0;        // samples rendered so far
    uint64_t ticks = 0;           // timer interrupts that fell due while hooked
    uint64_t ticksOnWaiter = 0;   // of which run by a thread in waitForTick
    uint64_t ticksHeld = 0;       // of which fell due while masked
    uint64_t passedOn = 0;        // passTickOn calls
    uint64_t endOfInterrupts = 0; // endOfInterrupt calls
    uint64_t underruns = 0;       // recovered
    uint64_t deviceLost = 0;      // fell back to the monotonic clock during the run
    uint64_t reopened = 0;        // a device found again after that
    uint64_t bells = 0;           // terminal bells rung
    uint64_t restarts = 0;        // the timeline ran dry (a stop) and went on from where it stood
    uint64_t cutSample = 0;       // the latest sample the device was to stop at, behind what was rendered
};
Figures figures();

}  // namespace platform::hosted_sound
