// The chime on the Linux host's sound side, sounded by the sound service as
// the notice sounds it, for a given time; prints what it cost and how it
// kept time.
//   plix_sound_bench [DEVICE|none] [SECONDS] [RENDERED.wav]
// DEVICE defaults to "default"; "none" runs on the monotonic clock alone.
// RENDERED.wav receives every sample rendered, as 16-bit mono.
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/host.h"
#include "platform/hosted_sound/sound_control.h"
#include "platform/linux/alsa_device.h"
#include "platform/linux/sound_host.h"
#include "sound/sound_output.h"
#include "context_switches.h"

namespace {

// One pass of the notice's loop: the key poll, which comes when the ticks
// the flow has seen are heard, then the three notes.
void chimePass() {
    platform::linux_host::soundSide().catchUp();
    SoundOutput::sound(600, 1.0f);
    SoundOutput::sound(500, 1.0f);
    SoundOutput::sound(700, 1.0f);
}

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Called on the tick thread; read once the thread has ended.
void keepRendered(const int16_t* samples, size_t count, void* context) {
    auto& kept = *static_cast<std::vector<int16_t>*>(context);
    kept.insert(kept.end(), samples, samples + count);
}

void putLittleEndian(std::FILE* f, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
    }
}

bool writeWav(const char* path, const std::vector<int16_t>& samples, uint32_t rate) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        return false;
    }
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::fputs("RIFF", f);
    putLittleEndian(f, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", f);
    putLittleEndian(f, 16, 4);
    putLittleEndian(f, 1, 2);  // PCM
    putLittleEndian(f, 1, 2);  // mono
    putLittleEndian(f, rate, 4);
    putLittleEndian(f, rate * 2, 4);
    putLittleEndian(f, 2, 2);
    putLittleEndian(f, 16, 2);
    std::fputs("data", f);
    putLittleEndian(f, dataBytes, 4);
    for (const int16_t sample : samples) {
        putLittleEndian(f, static_cast<uint16_t>(sample), 2);
    }
    return std::fclose(f) == 0;
}

int threads() {
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            n += entry->d_name[0] != '.';
        }
        closedir(dir);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    namespace host = platform::linux_host;
    namespace sound = platform::hosted_sound;
    host::BellHooks bell;
    bell.available = [] { return isatty(2) != 0; };
    bell.ring = [] { [[maybe_unused]] const ssize_t n = write(2, "\a", 1); };
    host::useBell(bell);
    SoundOutput::prepare();
    const char* device = argc > 1 ? argv[1] : "default";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const char* renderedPath = argc > 3 ? argv[3] : nullptr;
    sound::useHost(host::soundHost());
    if (std::strcmp(device, "none") == 0) {
        sound::useDevice(sound::noDevice(), nullptr);
    } else {
        sound::useDevice(host::alsaDevice(), device);
    }
    std::vector<int16_t> rendered;
    if (renderedPath != nullptr) {
        sound::setRenderTap(keepRendered, &rendered);
    }

    const double start = nowMs();
    SoundOutput::sound(600, 1.0f);
    while (sound::figures().ticks == 0 && nowMs() - start < 2000) {
        usleep(200);
    }
    const double firstTick = nowMs() - start;
    SoundOutput::sound(500, 1.0f);
    SoundOutput::sound(700, 1.0f);

    // Settle for a second, then measure.
    while (nowMs() - start < 1000) {
        chimePass();
    }
    const double cpu0 = cpuMs();
    const ContextSwitches wake0 = contextSwitches();
    const double t0 = nowMs();
    std::vector<double> passes;
    while (nowMs() - t0 < seconds * 1000) {
        platform::linux_host::soundSide().catchUp();
        passes.push_back(nowMs());  // where the notice polls
        chimePass();
    }
    const double elapsed = nowMs() - t0;
    const double cpu = cpuMs() - cpu0;
    const ContextSwitches wake1 = contextSwitches();
    const int threadCount = threads();
    const sound::Figures f = sound::figures();
    const double stopStart = nowMs();
    SoundOutput::shutDown();
    host::soundSide().stop();
    const double stopMs = nowMs() - stopStart;

    const double passMs = 99 * 2048 * 1000.0 / 1193182;
    double worst = 0;
    double sum = 0;
    int late = 0;
    for (size_t i = 1; i < passes.size(); ++i) {
        const double d = passes[i] - passes[i - 1];
        sum += d;
        worst = std::max(worst, std::fabs(d - passMs));
        late += std::fabs(d - passMs) > 5.0;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);

    std::printf("device            %s (%s, error %d)\n", device, f.deviceOpen ? "open" : "none", f.openError);
    std::printf("rate              %u Hz, buffer %llu frames, rendered at most %llu frames ahead\n", f.rate,
                static_cast<unsigned long long>(f.bufferFrames), static_cast<unsigned long long>(f.leadFrames));
    std::printf("start to 1st tick %.2f ms\n", firstTick);
    std::printf("cpu               %.3f %% of one core (%.1f ms in %.1f s)\n", cpu * 100 / elapsed, cpu,
                elapsed / 1000);
    // (A thread that ends while measuring takes its count with it.)
    auto perSecond = [elapsed](unsigned long long from, unsigned long long to) {
        return to > from ? static_cast<double>(to - from) * 1000 / elapsed : 0.0;
    };
    std::printf("wake-ups          %.1f a second, %.1f preemptions a second (%d threads)\n",
                perSecond(wake0.voluntary, wake1.voluntary), perSecond(wake0.preempted, wake1.preempted),
                threadCount);
    std::printf("pass              %.3f ms mean (nominal %.3f), worst off by %.3f ms, %d of %zu off by 5 ms or more\n",
                sum / static_cast<double>(passes.size() - 1), passMs, worst, late, passes.size());
    std::printf("ticks             %llu, %llu run by the waiting flow, %llu passed on\n",
                static_cast<unsigned long long>(f.ticks), static_cast<unsigned long long>(f.ticksOnWaiter),
                static_cast<unsigned long long>(f.passedOn));
    std::printf("underruns         %llu, device lost %llu, found again %llu, bells %llu\n",
                static_cast<unsigned long long>(f.underruns), static_cast<unsigned long long>(f.deviceLost),
                static_cast<unsigned long long>(f.reopened),
                static_cast<unsigned long long>(f.bells));
    std::printf("stop              %.2f ms\n", stopMs);
    std::printf("peak memory       %ld KiB resident\n", u.ru_maxrss);
    if (renderedPath != nullptr && !writeWav(renderedPath, rendered, f.rate)) {
        std::fprintf(stderr, "plix_sound_bench: cannot write %s\n", renderedPath);
        return 1;
    }
    return 0;
}
