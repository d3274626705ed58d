// Settings and figures of the Linux sound side beyond the timer seam: for the
// tests and the benchmarks. The program itself uses none of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::linux_host::sound {

// The ALSA device opened when the player first starts; "default" unless
// changed. nullptr: no device, timing on the monotonic clock (as when the
// device cannot be opened). Takes effect at the next start after the sound
// side's stop.
void setDevice(const char* name);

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
    uint64_t bells = 0;           // terminal bells rung as the stand-in
    uint64_t cutSample = 0;       // the latest sample the device was to stop at, behind what was rendered
};
Figures figures();

}  // namespace platform::linux_host::sound
