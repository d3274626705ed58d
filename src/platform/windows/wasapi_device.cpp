/*
 * Fits a WasapiStream to the sound engine's table of device functions. The engine holds the stream
 * as an opaque handle: open creates the object behind it, the other entries cast it back and
 * forward the call, and close deletes it. A handle must therefore come from a successful open and
 * not be used after close.
 */
#include "platform/windows/wasapi_device.h"

#include <cstring>
#include <new>

#include "platform/windows/wasapi_stream.h"

namespace platform::windows_host {

namespace {

WasapiStream& streamOf(hosted_sound::Stream stream) { return *static_cast<WasapiStream*>(stream); }

// Only the default endpoint is opened: "default", or "".
int open(const hosted_sound::DeviceRequest& request, hosted_sound::Stream* stream,
         hosted_sound::DeviceFormat* format) {
    // A null name passes as well as an empty one.
    if (request.name != nullptr && request.name[0] != '\0' && std::strcmp(request.name, "default") != 0) {
        return E_INVALIDARG;
    }
    auto* opened = new (std::nothrow) WasapiStream;
    if (opened == nullptr) {
        return E_OUTOFMEMORY;
    }
    WasapiStream::Request asked;
    asked.bufferUs = request.bufferUs;
    const HRESULT hr = opened->open(asked);
    if (FAILED(hr)) {
        // On failure the object is freed here and neither output is written, so the caller has
        // nothing to close.
        delete opened;
        return hr;
    }
    format->rate = opened->rate();
    format->bufferFrames = opened->bufferFrames();
    *stream = opened;
    return 0;
}

void close(hosted_sound::Stream stream, bool answering) {
    WasapiStream* closing = &streamOf(stream);
    // The stream must be told before its destructor runs that the device no longer answers.
    if (!answering) {
        closing->abandon();
    }
    delete closing;
}

}  // namespace

hosted_sound::Device wasapiDevice() {
    hosted_sound::Device device;
    device.open = open;
    device.room = [](hosted_sound::Stream s) { return streamOf(s).room(); };
    device.delay = [](hosted_sound::Stream s) { return streamOf(s).delay(); };
    device.write = [](hosted_sound::Stream s, const int16_t* mono, size_t frames) {
        return streamOf(s).write(mono, frames);
    };
    device.cut = [](hosted_sound::Stream s) { return static_cast<int>(streamOf(s).cut()); };
    device.resume = [](hosted_sound::Stream s) { return static_cast<int>(streamOf(s).resume()); };
    device.underruns = [](hosted_sound::Stream s) { return streamOf(s).underruns(); };
    device.close = close;
    return device;
}

}  // namespace platform::windows_host
