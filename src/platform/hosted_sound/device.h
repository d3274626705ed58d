// A sound device as the hosted sound engine sees it: a small struct of
// functions over an opaque stream. Each host gives its own (ALSA on Linux,
// WASAPI on Windows); `noDevice()` has none, and the engine then keeps the
// ticks on the monotonic clock with the terminal's bell standing in.
//
// The stream plays mono 16-bit samples at the rate it was opened with. The
// engine renders every sample itself and decides when each is heard from
// `delay`, so a device does no timing of its own: it answers at once, never
// blocks (but `open`), and reports a device that went away by a negative
// answer, after which the engine calls nothing on the stream but `close`.
//
// The verbs, and what each must do:
//   open      Opens a playback stream on the named device ("" or "default":
//             the system's default output), asking for the rate and buffer
//             of the request; 0 with `*stream` and `*format` set, or a
//             negative error. It may wait on a sound server for long: the
//             engine calls it on a thread of its own, never on the tick
//             thread. The stream starts playing at its first write.
//   room      How many frames `write` takes now without waiting; negative:
//             the device is lost. An underrun is recovered here or in
//             `write`, and nowhere else; a device that underruns again before
//             it has answered once since its last recovery is lost (a sound
//             server that died answers every recovery with another failure).
//   delay     Frames written and not yet heard: the frame written last is
//             heard this many frames from now. 0 while nothing plays;
//             negative: the device is lost.
//   write     Takes up to `frames` frames, without waiting; how many it took
//             (0 when full), or negative: the device is lost.
//   cut       Cuts at a sample: the engine calls it when the sample to cut at
//             is being heard. Drops at once everything still queued, so that
//             nothing after that sample is heard, and leaves the stream ready
//             to play again from its next write. Negative: the device is lost.
//   resume    The engine let the stream run dry while the player was idle:
//             makes it ready to play again from its next write.
//   underruns How many underruns were recovered so far (for figures).
//   close     Drops what is queued and frees the stream. With `answering`
//             false the device has stopped answering (the engine saw it take
//             nothing for seconds): let the stream go without a call that
//             could wait on it for ever; the process's end gives it back.
//
// Playing to a sample, at an ending, needs no verb of its own: the engine
// writes nothing past that sample, reads `delay` until it has been heard,
// then closes the stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::hosted_sound {

using Stream = void*;

struct DeviceRequest {
    const char* name = "default";
    uint32_t rate = 48000;
    uint32_t bufferUs = 300000;  // the whole buffer asked of the device
    uint32_t periodUs = 100000;  // how often a sound server wakes for more
};

struct DeviceFormat {
    uint32_t rate = 0;        // what the device gave; 1 to 2^20
    size_t bufferFrames = 0;  // the stream's own buffer, in frames
};

struct Device {
    int (*open)(const DeviceRequest& request, Stream* stream, DeviceFormat* format) = nullptr;
    long (*room)(Stream stream) = nullptr;
    long (*delay)(Stream stream) = nullptr;
    long (*write)(Stream stream, const int16_t* mono, size_t frames) = nullptr;
    int (*cut)(Stream stream) = nullptr;
    int (*resume)(Stream stream) = nullptr;
    uint64_t (*underruns)(Stream stream) = nullptr;
    void (*close)(Stream stream, bool answering) = nullptr;

    bool present() const { return open != nullptr; }
};

// No device: nothing is opened, ever.
constexpr Device noDevice() { return Device{}; }

}  // namespace platform::hosted_sound
