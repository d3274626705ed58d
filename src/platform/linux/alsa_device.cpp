#include "platform/linux/alsa_device.h"

#include <cerrno>
#include <new>

#include "platform/linux/alsa_stream.h"

namespace platform::linux_host {

namespace {

AlsaStream& streamOf(hosted_sound::Stream stream) { return *static_cast<AlsaStream*>(stream); }

int open(const hosted_sound::DeviceRequest& request, hosted_sound::Stream* stream,
         hosted_sound::DeviceFormat* format) {
    auto* opened = new (std::nothrow) AlsaStream;
    if (opened == nullptr) {
        return -ENOMEM;
    }
    AlsaStream::Request asked;
    asked.device = request.name;
    asked.rate = request.rate;
    asked.bufferUs = request.bufferUs;
    asked.periodUs = request.periodUs;
    const int error = opened->open(asked);
    if (error != 0) {
        delete opened;
        return error;
    }
    format->rate = opened->rate();
    format->bufferFrames = opened->bufferFrames();
    *stream = opened;
    return 0;
}

void close(hosted_sound::Stream stream, bool answering) {
    AlsaStream* closing = &streamOf(stream);
    if (!answering) {
        closing->abandon();
    }
    delete closing;
}

}  // namespace

hosted_sound::Device alsaDevice() {
    hosted_sound::Device device;
    device.open = open;
    device.room = [](hosted_sound::Stream s) { return streamOf(s).avail(); };
    device.delay = [](hosted_sound::Stream s) { return streamOf(s).delay(); };
    device.write = [](hosted_sound::Stream s, const int16_t* mono, size_t frames) {
        return streamOf(s).write(mono, frames);
    };
    device.cut = [](hosted_sound::Stream s) { return streamOf(s).cut(); };
    device.resume = [](hosted_sound::Stream s) { return streamOf(s).restartIfStopped(); };
    device.underruns = [](hosted_sound::Stream s) { return streamOf(s).underruns(); };
    device.close = close;
    return device;
}

}  // namespace platform::linux_host
