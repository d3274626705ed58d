// A playback stream on the default audio endpoint through WASAPI, in shared
// mode and event-driven, in the endpoint's mix format (32-bit float or
// 16-bit, its rate and channels): the engine's mono samples are copied to
// every channel. The device's clock is IAudioClock's position, which Wine
// moves in steps of one period (10 ms).
//
// COM is entered, in the multithreaded apartment, by every thread that
// opens or drives a stream, and left when that thread ends. Each open
// stream also holds the apartment itself, so that the objects of a stream
// opened on one thread and handed to another live in an apartment for as
// long as the stream does.
//
// Every call answers at once. A failure is the call's HRESULT, negative:
// AUDCLNT_E_DEVICE_INVALIDATED when the endpoint went away (a sound server
// that stopped under Wine), E_NOTFOUND (HRESULT_FROM_WIN32(ERROR_NOT_FOUND))
// from `open` when there is no endpoint at all.
//
// Nothing here keeps time: the engine cuts when its timeline, which follows
// `delay`, says the sample to cut at is heard, and closes at the end once
// the delay says the last frame written has been. Wine's position, in
// 10 ms steps, follows the sound to a sample over a run; a cut there lands
// on a 5 ms grid of the stream (on the tests' PulseAudio null sink).
#pragma once

#include <cstddef>
#include <cstdint>

#include <audioclient.h>
#include <windows.h>

namespace platform::windows_host {

class WasapiStream {
public:
    struct Request {
        uint32_t bufferUs = 300000;  // the stream's whole buffer
    };

    WasapiStream() = default;
    WasapiStream(const WasapiStream&) = delete;
    WasapiStream& operator=(const WasapiStream&) = delete;
    ~WasapiStream() { close(); }

    // S_OK, or the failure: nothing is held then.
    HRESULT open(const Request& request);
    // Stops the stream, drops what it holds and lets it go.
    void close();
    // Lets go of a stream whose endpoint has stopped answering without a
    // call on it, since any call could wait on it for ever; the process's
    // end gives it back.
    void abandon();

    uint32_t rate() const { return rate_; }
    size_t bufferFrames() const { return bufferFrames_; }
    uint64_t underruns() const { return underruns_; }

    // Frames that `write` takes now, or the failure.
    long room();
    // Frames written and not yet heard, or the failure.
    long delay();
    // Writes up to `frames` mono frames; how many it took, or the failure.
    // The stream starts playing at its first write.
    long write(const int16_t* mono, size_t frames);
    // Drops at once everything queued; the next write starts it again.
    HRESULT cut();
    // The stream ran dry while nothing was written: starts it afresh at the
    // next write, as after a cut.
    HRESULT resume() { return cut(); }

private:
    HRESULT configure(const WAVEFORMATEX& mix, const Request& request);
    long padding();
    void copyOut(BYTE* data, const int16_t* mono, size_t frames) const;
    void release();

    IAudioClient* client_ = nullptr;
    IAudioRenderClient* render_ = nullptr;
    IAudioClock* clock_ = nullptr;
    HANDLE event_ = nullptr;  // signalled every period; nothing waits on it
    void* apartment_ = nullptr;
    uint32_t rate_ = 0;
    uint32_t channels_ = 0;
    bool isFloat_ = false;
    size_t bufferFrames_ = 0;
    uint64_t clockFrequency_ = 0;  // of IAudioClock's positions, per second
    uint64_t written_ = 0;  // frames written since the start
    uint64_t lastHeard_ = 0;
    bool started_ = false;
    uint64_t underruns_ = 0;
};

}  // namespace platform::windows_host
