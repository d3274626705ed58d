#include "platform/linux/alsa_stream.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>

namespace platform::linux_host {

namespace {

void quiet(const char*, int, const char*, int, const char*, ...) {}

constexpr size_t kInterleavedFrames = 1024;  // copied to every channel at a time

}  // namespace

int AlsaStream::open(const Request& request) {
    close();
    snd_lib_error_set_handler(quiet);

    snd_pcm_t* pcm = nullptr;
    int err = snd_pcm_open(&pcm, request.device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        return err;
    }

    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_sw_params_t* sw = nullptr;
    unsigned rate = request.rate;
    unsigned channels = 1;
    unsigned bufferUs = request.bufferUs;
    unsigned periodUs = request.periodUs;
    snd_pcm_uframes_t bufferFrames = 0;
    snd_pcm_uframes_t periodFrames = 0;
    int dir = 0;

    auto fail = [&](int e) {
        if (hw) snd_pcm_hw_params_free(hw);
        if (sw) snd_pcm_sw_params_free(sw);
        snd_pcm_close(pcm);
        return e < 0 ? e : -EINVAL;
    };

    if ((err = snd_pcm_hw_params_malloc(&hw)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params_set_channels_near(pcm, hw, &channels)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, &dir)) < 0) return fail(err);
    // Ask for the buffer explicitly: left to themselves the sound servers'
    // plugins hand out seconds of it. How much of it is filled is the tick
    // thread's choice; the period sets how often the server asks for more.
    dir = 0;
    if ((err = snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, &dir)) < 0) return fail(err);
    dir = 0;
    if ((err = snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, &dir)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params(pcm, hw)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params_get_rate(hw, &rate, &dir)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params_get_channels(hw, &channels)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames)) < 0) return fail(err);
    if ((err = snd_pcm_hw_params_get_period_size(hw, &periodFrames, &dir)) < 0) return fail(err);
    if (rate == 0 || rate > (1u << 20) || channels == 0 || bufferFrames == 0 || periodFrames == 0 ||
        periodFrames > bufferFrames) {
        return fail(-EINVAL);
    }
    // Start playing at the first write.
    if ((err = snd_pcm_sw_params_malloc(&sw)) < 0) return fail(err);
    if ((err = snd_pcm_sw_params_current(pcm, sw)) < 0) return fail(err);
    if ((err = snd_pcm_sw_params_set_start_threshold(pcm, sw, 1)) < 0) return fail(err);
    if ((err = snd_pcm_sw_params(pcm, sw)) < 0) return fail(err);
    if ((err = snd_pcm_prepare(pcm)) < 0) return fail(err);
    snd_pcm_hw_params_free(hw);
    snd_pcm_sw_params_free(sw);

    pcm_ = pcm;
    rate_ = rate;
    channels_ = channels;
    bufferFrames_ = bufferFrames;
    underruns_ = 0;
    answeredSinceRecovery_ = true;
    interleaved_.assign(kInterleavedFrames * channels_, 0);
    return 0;
}

void AlsaStream::close() {
    if (pcm_ != nullptr) {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }
    abandon();
}

void AlsaStream::abandon() {
    pcm_ = nullptr;
    rate_ = 0;
    channels_ = 0;
    bufferFrames_ = 0;
    interleaved_.clear();
    interleaved_.shrink_to_fit();
}

long AlsaStream::recovered(long error) {
    if (error != -EPIPE && error != -ESTRPIPE) {
        return error;
    }
    if (!answeredSinceRecovery_ || snd_pcm_recover(pcm_, static_cast<int>(error), 1) < 0) {
        return -ENODEV;
    }
    answeredSinceRecovery_ = false;
    ++underruns_;
    return 0;
}

long AlsaStream::avail() {
    for (;;) {
        const long frames = snd_pcm_avail_update(pcm_);
        if (frames >= 0) {
            answeredSinceRecovery_ = true;
            return frames;
        }
        const long r = recovered(frames);
        if (r < 0) {
            return r;
        }
    }
}

long AlsaStream::delay() {
    snd_pcm_sframes_t frames = 0;
    const int err = snd_pcm_delay(pcm_, &frames);
    return err < 0 ? err : frames;
}

long AlsaStream::write(const int16_t* mono, size_t frames) {
    size_t done = 0;
    while (done < frames) {
        const size_t count = channels_ == 1 ? frames - done : std::min(frames - done, kInterleavedFrames);
        const int16_t* data = mono + done;
        if (channels_ != 1) {
            for (size_t i = 0; i < count; ++i) {
                for (unsigned c = 0; c < channels_; ++c) {
                    interleaved_[i * channels_ + c] = mono[done + i];
                }
            }
            data = interleaved_.data();
        }
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, count);
        if (n == -EAGAIN) {
            break;
        }
        if (n < 0) {
            if (n == -EINTR) {
                continue;
            }
            const long r = recovered(n);
            if (r < 0) {
                return r;
            }
            continue;
        }
        done += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < count) {
            break;  // full
        }
    }
    return static_cast<long>(done);
}

int AlsaStream::cut() {
    snd_pcm_drop(pcm_);
    return snd_pcm_prepare(pcm_);
}

int AlsaStream::restartIfStopped() {
    switch (snd_pcm_state(pcm_)) {
    case SND_PCM_STATE_XRUN:
    case SND_PCM_STATE_SETUP:
        return snd_pcm_prepare(pcm_);
    case SND_PCM_STATE_DISCONNECTED:
        return -ENODEV;
    case SND_PCM_STATE_SUSPENDED:
        return -ESTRPIPE;
    default:
        return 0;
    }
}

}  // namespace platform::linux_host
