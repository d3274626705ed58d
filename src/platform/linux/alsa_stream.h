// A playback stream on an ALSA device, in non-blocking mode: the tick thread
// waits for room itself, so that its own wake-up can always reach it. All
// calls come from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _snd_pcm snd_pcm_t;

namespace platform::linux_host {

class AlsaStream {
public:
    struct Request {
        const char* device = "default";
        unsigned rate = 48000;
        unsigned bufferUs = 100000;  // PulseAudio and PipeWire drop audio below about 40 ms
        unsigned periodUs = 25000;
    };

    AlsaStream() = default;
    AlsaStream(const AlsaStream&) = delete;
    AlsaStream& operator=(const AlsaStream&) = delete;
    ~AlsaStream() { close(); }

    // 0, or a negative errno; ALSA's own messages are kept off stderr.
    int open(const Request& request);
    void close();
    // Lets go of a stream whose device has stopped answering, without
    // closing it: closing drops what it holds, and a sound server that has
    // stopped would never answer that. The process's end gives it back.
    void abandon();
    bool isOpen() const { return pcm_ != nullptr; }

    unsigned rate() const { return rate_; }
    unsigned channels() const { return channels_; }
    size_t bufferFrames() const { return bufferFrames_; }
    size_t periodFrames() const { return periodFrames_; }
    // What the tick thread writes at a time: half the buffer, in whole periods.
    size_t chunkFrames() const { return chunkFrames_; }

    // Frames that can be written now, or a negative errno (-EPIPE: underrun).
    long avail();
    // Frames written but not yet heard, or a negative errno.
    long delay();
    // Writes mono frames (copied to every channel); frames written or a
    // negative errno. -EAGAIN when there is no room.
    long write(const int16_t* mono, size_t frames);
    // After -EPIPE: the stream is prepared again and starts at the next write.
    int recoverUnderrun(int error);
    // Prepares a stream that ran dry while it was not fed.
    int restartIfStopped();
    void drop();

private:
    snd_pcm_t* pcm_ = nullptr;
    unsigned rate_ = 0;
    unsigned channels_ = 0;
    size_t bufferFrames_ = 0;
    size_t periodFrames_ = 0;
    size_t chunkFrames_ = 0;
    std::vector<int16_t> interleaved_;
};

}  // namespace platform::linux_host
