// A playback stream on an ALSA device, in non-blocking mode: the tick thread
// waits for room itself, so that its own wake-up can always reach it. All
// calls on an open stream come from one thread; it may be opened on another
// and handed over.
//
// Underruns are recovered here and nowhere else: `avail` and `write` prepare
// the stream again after -EPIPE or -ESTRPIPE. A stream that fails again
// before it has answered once without an error since its last recovery is
// lost (-ENODEV): a sound server that died leaves a stream that answers
// -EPIPE again after every recovery, and would be recovered for ever.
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
        unsigned bufferUs = 300000;
        unsigned periodUs = 100000;
    };

    AlsaStream() = default;
    AlsaStream(const AlsaStream&) = delete;
    AlsaStream& operator=(const AlsaStream&) = delete;
    ~AlsaStream() { close(); }

    // 0, or a negative errno; ALSA's own messages are kept off stderr.
    int open(const Request& request);
    // Drops what the stream holds and closes it.
    void close();
    // Lets go of a stream whose device has stopped answering, without
    // closing it: closing drops what it holds, and a sound server that has
    // stopped would never answer that. The process's end gives it back.
    void abandon();
    bool isOpen() const { return pcm_ != nullptr; }

    unsigned rate() const { return rate_; }
    size_t bufferFrames() const { return bufferFrames_; }
    uint64_t underruns() const { return underruns_; }

    // Frames that can be written now, or a negative errno: the stream is lost.
    long avail();
    // Frames written but not yet heard, or a negative errno.
    long delay();
    // Writes mono frames (copied to every channel); frames written (0 when
    // there is no room), or a negative errno: the stream is lost.
    long write(const int16_t* mono, size_t frames);
    // Drops what the stream holds, at once, and prepares it for more.
    int cut();
    // Prepares a stream that ran dry while it was not fed.
    int restartIfStopped();

private:
    long recovered(long error);

    snd_pcm_t* pcm_ = nullptr;
    unsigned rate_ = 0;
    unsigned channels_ = 0;
    size_t bufferFrames_ = 0;
    uint64_t underruns_ = 0;
    bool answeredSinceRecovery_ = true;
    std::vector<int16_t> interleaved_;
};

}  // namespace platform::linux_host
