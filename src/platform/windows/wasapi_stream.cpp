/*
 * Feeds 16-bit mono samples to the default playback endpoint, converting them to its mix format on
 * the way. A successful open builds the client, its services and the figures the other calls count
 * with; write then tops up the buffer, while room and delay measure it. Two running totals in
 * frames, written_ and lastHeard_, give the delay and go back to zero together at a cut. Calls
 * that drive the stream use its interface pointers unchecked, so they need an open that succeeded
 * and no close or abandon since. No lock guards the fields, so calls on one stream must not
 * overlap.
 */
#include "platform/windows/wasapi_stream.h"

#include <ksmedia.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <algorithm>

namespace platform::windows_host {

namespace {

constexpr REFERENCE_TIME kUnitsPerUs = 10;  // REFERENCE_TIME counts 100 ns

// The calling thread in the multithreaded apartment, from its first call
// here to its end.
class Apartment {
public:
    // S_FALSE, for a thread already in this apartment, counts as success and needs its own
    // CoUninitialize; a failed call, as on a thread in a single-threaded apartment, must not be
    // balanced.
    Apartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~Apartment() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

HRESULT enterApartment() {
    // Built once per thread, so later calls only read the stored result, and a thread that failed
    // to enter gets the same failure each time.
    thread_local Apartment apartment;
    return apartment.result();
}

template <typename T>
void releaseAndClear(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// The mix formats a stream is written in: 32-bit float, or 16-bit PCM.
bool isFloat32(const WAVEFORMATEX& format) {
    if (format.wBitsPerSample != 32) {
        return false;
    }
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        return true;
    }
    // The 22 bytes are what WAVEFORMATEXTENSIBLE adds to WAVEFORMATEX. They are checked before the
    // cast, since SubFormat lies in them.
    return format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22 &&
           IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat,
                       KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
}

bool isPcm16(const WAVEFORMATEX& format) {
    if (format.wBitsPerSample != 16) {
        return false;
    }
    if (format.wFormatTag == WAVE_FORMAT_PCM) {
        return true;
    }
    return format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22 &&
           IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
}

}  // namespace

HRESULT WasapiStream::open(const Request& request) {
    // A stream still open is let go first, or its references would be lost when the pointers are
    // overwritten.
    close();
    HRESULT hr = enterApartment();
    if (FAILED(hr)) {
        return hr;
    }
    CO_MTA_USAGE_COOKIE cookie = nullptr;
    if (FAILED(hr = CoIncrementMTAUsage(&cookie))) {
        return hr;
    }
    // Stored at once, so that the close on a later failure gives the usage back.
    apartment_ = cookie;

    IMMDeviceEnumerator* endpoints = nullptr;
    IMMDevice* endpoint = nullptr;
    WAVEFORMATEX* mix = nullptr;
    hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&endpoints));
    // Each step runs only if the one before succeeded, so the first failure falls through to the
    // shared clean-up with its HRESULT kept.
    if (SUCCEEDED(hr)) {
        hr = endpoints->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint);
    }
    if (SUCCEEDED(hr)) {
        hr = endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client_));
    }
    if (SUCCEEDED(hr)) {
        hr = client_->GetMixFormat(&mix);
    }
    if (SUCCEEDED(hr)) {
        hr = configure(*mix, request);
    }
    // Freed on failure too: CoTaskMemFree ignores a null pointer, and configure has finished with
    // the format.
    CoTaskMemFree(mix);
    releaseAndClear(endpoint);
    releaseAndClear(endpoints);
    if (FAILED(hr)) {
        close();
    }
    return hr;
}

// Initialises the client in the mix format and takes its services.
HRESULT WasapiStream::configure(const WAVEFORMATEX& mix, const Request& request) {
    isFloat_ = isFloat32(mix);
    if (!isFloat_ && !isPcm16(mix)) {
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    // The rate limit keeps the product of clock remainder and rate in delay within 64 bits; no
    // channels would leave nothing to write to.
    if (mix.nSamplesPerSec == 0 || mix.nSamplesPerSec > (1u << 20) || mix.nChannels == 0) {
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    // Event-driven, as WASAPI streams are meant to be fed; the engine keeps
    // its own time, so nothing waits on the event.
    const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST;
    // The default 300000 µs becomes 3000000 units, widened to 64 bits before the product.
    const REFERENCE_TIME buffer = REFERENCE_TIME{request.bufferUs} * kUnitsPerUs;
    HRESULT hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, buffer, 0, &mix, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event_ == nullptr) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    UINT32 frames = 0;
    UINT64 frequency = 0;
    // The event must be set before Start, which fails on an event-driven stream without one. The
    // buffer size is read back because WASAPI may grant more than was asked for.
    if (FAILED(hr = client_->SetEventHandle(event_)) || FAILED(hr = client_->GetBufferSize(&frames)) ||
        FAILED(hr = client_->GetService(IID_PPV_ARGS(&render_))) ||
        FAILED(hr = client_->GetService(IID_PPV_ARGS(&clock_))) || FAILED(hr = clock_->GetFrequency(&frequency))) {
        return hr;
    }
    // The frequency is a divisor in delay.
    if (frames == 0 || frequency == 0) {
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    rate_ = mix.nSamplesPerSec;
    channels_ = mix.nChannels;
    bufferFrames_ = frames;
    clockFrequency_ = frequency;
    written_ = lastHeard_ = 0;
    started_ = false;
    underruns_ = 0;
    return S_OK;
}

void WasapiStream::close() {
    // A client that was never started may be stopped too, so this also serves an open that failed
    // halfway.
    if (client_ != nullptr) {
        client_->Stop();
    }
    release();
}

void WasapiStream::abandon() {
    // Clearing the pointers first leaves release nothing to call or close, so it only resets the
    // figures; the references stay held.
    client_ = nullptr;
    render_ = nullptr;
    clock_ = nullptr;
    event_ = nullptr;
    apartment_ = nullptr;
    release();
}

void WasapiStream::release() {
    // The services go before their client, and the apartment last, as the objects need it until
    // their final Release.
    releaseAndClear(clock_);
    releaseAndClear(render_);
    releaseAndClear(client_);
    if (event_ != nullptr) {
        CloseHandle(event_);
        event_ = nullptr;
    }
    if (apartment_ != nullptr) {
        CoDecrementMTAUsage(static_cast<CO_MTA_USAGE_COOKIE>(apartment_));
        apartment_ = nullptr;
    }
    rate_ = channels_ = 0;
    bufferFrames_ = 0;
}

long WasapiStream::padding() {
    HRESULT hr = enterApartment();
    UINT32 queued = 0;
    if (SUCCEEDED(hr)) {
        hr = client_->GetCurrentPadding(&queued);
    }
    // Frame counts are zero or more and failed HRESULTs negative, so one long carries both.
    return FAILED(hr) ? hr : static_cast<long>(queued);
}

long WasapiStream::room() {
    const long queued = padding();
    return queued < 0 ? queued : static_cast<long>(bufferFrames_) - queued;
}

// The clock's position is the frame being heard, past what the client
// still holds (the padding) by what the system's mixer and the endpoint
// hold; it never goes back.
long WasapiStream::delay() {
    HRESULT hr = enterApartment();
    UINT64 position = 0;
    if (SUCCEEDED(hr)) {
        hr = clock_->GetPosition(&position, nullptr);
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Asked after the position, so a lost endpoint is reported even before the first write.
    if (!started_) {
        return 0;
    }
    // Whole seconds and the remainder are scaled apart to keep the products small. At 48000 Hz and
    // a frequency of 1000000, position 1500000 gives 48000 + 24000 = 72000 frames.
    const uint64_t heard = position / clockFrequency_ * rate_ + position % clockFrequency_ * rate_ / clockFrequency_;
    lastHeard_ = std::max(lastHeard_, heard);
    return written_ > lastHeard_ ? static_cast<long>(written_ - lastHeard_) : 0;
}

long WasapiStream::write(const int16_t* mono, size_t frames) {
    const long queued = padding();
    if (queued < 0) {
        return queued;
    }
    const long free = static_cast<long>(bufferFrames_) - queued;
    // With 14400 frames in the buffer and 14000 queued, a request for 1000 takes 400; the caller
    // keeps the rest.
    const auto n = static_cast<UINT32>(std::min<size_t>(frames, static_cast<size_t>(free)));
    if (n == 0) {
        return 0;
    }
    BYTE* data = nullptr;
    HRESULT hr = render_->GetBuffer(n, &data);
    if (FAILED(hr)) {
        return hr;
    }
    // Nothing may return between GetBuffer and ReleaseBuffer, which have to be paired.
    copyOut(data, mono, n);
    if (FAILED(hr = render_->ReleaseBuffer(n, 0))) {
        return hr;
    }
    written_ += n;
    // The padding was read before this write, so zero means the buffer had run empty.
    if (started_ && queued == 0) {
        ++underruns_;  // it had played all it was given: a gap before these
    }
    // Started only once data is queued. If Start fails, started_ stays false and the next write
    // that finds room tries again.
    if (!started_) {
        if (FAILED(hr = client_->Start())) {
            return hr;
        }
        started_ = true;
    }
    return static_cast<long>(n);
}

void WasapiStream::copyOut(BYTE* data, const int16_t* mono, size_t frames) const {
    if (isFloat_) {
        float* out = reinterpret_cast<float*>(data);
        for (size_t i = 0; i < frames; ++i) {
            // Maps -32768 to -1.0 and 32767 to just under 1.0.
            const float sample = static_cast<float>(mono[i]) / 32768.0f;
            std::fill_n(out + i * channels_, channels_, sample);
        }
    } else {
        int16_t* out = reinterpret_cast<int16_t*>(data);
        for (size_t i = 0; i < frames; ++i) {
            std::fill_n(out + i * channels_, channels_, mono[i]);
        }
    }
}

HRESULT WasapiStream::cut() {
    HRESULT hr = enterApartment();
    if (SUCCEEDED(hr)) {
        hr = client_->Stop();
    }
    if (SUCCEEDED(hr)) {
        // Reset works only on a stopped stream. It also returns the clock's position to zero,
        // which is why both totals are cleared with it.
        hr = client_->Reset();
    }
    written_ = lastHeard_ = 0;
    started_ = false;
    // Stop returns S_FALSE on a stream already stopped; that becomes S_OK.
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace platform::windows_host
