#include "platform/linux/alsa_stream.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace platform::linux_host {

namespace {

void quiet(const char*, int, const char*, int, const char*, ...) {}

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
    snd_pcm_uframes_t chunkFrames = 0;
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
    // plugins hand out seconds of it.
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
    // Half the buffer in whole periods; with fewer than two periods half the
    // buffer all the same, since waiting for room for all of it would let
    // the device run dry before every write.
    chunkFrames = bufferFrames / 2 / periodFrames * periodFrames;
    if (chunkFrames == 0) {
        chunkFrames = bufferFrames / 2 > 0 ? bufferFrames / 2 : bufferFrames;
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
    periodFrames_ = periodFrames;
    chunkFrames_ = chunkFrames;
    interleaved_.assign(chunkFrames_ * channels_, 0);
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
    bufferFrames_ = periodFrames_ = chunkFrames_ = 0;
    interleaved_.clear();
    interleaved_.shrink_to_fit();
}

long AlsaStream::avail() {
    return snd_pcm_avail_update(pcm_);
}

long AlsaStream::delay() {
    snd_pcm_sframes_t frames = 0;
    const int err = snd_pcm_delay(pcm_, &frames);
    return err < 0 ? err : frames;
}

long AlsaStream::write(const int16_t* mono, size_t frames) {
    size_t done = 0;
    while (done < frames) {
        const size_t count = frames - done < chunkFrames_ ? frames - done : chunkFrames_;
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
        if (n < 0) {
            if (n == -EINTR) {
                continue;
            }
            return done > 0 && n == -EAGAIN ? static_cast<long>(done) : n;
        }
        done += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < count) {
            break;  // full
        }
    }
    return static_cast<long>(done);
}

int AlsaStream::recoverUnderrun(int error) {
    return snd_pcm_recover(pcm_, error, 1);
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

void AlsaStream::drop() {
    if (pcm_ != nullptr) {
        snd_pcm_drop(pcm_);
    }
}

}  // namespace platform::linux_host
