// The speaker's WASAPI device under the tests' ears:
//   plix_wasapi_chime SECONDS
// runs the hosted sound engine on the device, sounding the notice's chime as
// its loop does (a poll, then three notes a pass) for SECONDS, then ends as
// after a key: the pass's notes, then the end, heard to its last sample.
// Prints what the engine saw as "name value" lines: the device's state and
// its error, the stream's rate and buffer, the underruns, the device lost
// and found again, the bells rung in its place.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/hosted_sound/sound_control.h"
#include "platform/windows/sound_host.h"
#include "platform/windows/wasapi_device.h"
#include "sound/sound_output.h"

namespace {

namespace sound = platform::hosted_sound;
using Clock = std::chrono::steady_clock;

std::atomic<unsigned> gBells{0};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void chimePass() {
    sound::catchUp();
    SoundOutput::sound(600, 1.0f);
    SoundOutput::sound(500, 1.0f);
    SoundOutput::sound(700, 1.0f);
}

int chime(double seconds) {
    sound::useHost(platform::windows_host::soundHost());
    sound::useDevice(platform::windows_host::wasapiDevice(), "default");
    sound::BellHooks bell;
    bell.available = [] { return true; };
    bell.ring = [] { ++gBells; };
    sound::useBell(bell);
    SoundOutput::prepare();
    const Clock::time_point start = Clock::now();
    unsigned passes = 0;
    while (secondsSince(start) < seconds) {
        chimePass();
        ++passes;
    }
    chimePass();  // the pass of the poll that found the key
    ++passes;
    const sound::Figures f = sound::figures();
    SoundOutput::shutDown();
    sound::stop();
    std::printf("device %s\nerror 0x%08lx\nrate %u\nbuffer %llu\nunderruns %llu\nlost %llu\nreopened %llu\npasses %u\nbells %u\n",
                f.deviceOpen ? "open" : "none", static_cast<unsigned long>(f.openError), f.rate,
                static_cast<unsigned long long>(f.bufferFrames), static_cast<unsigned long long>(f.underruns),
                static_cast<unsigned long long>(f.deviceLost), static_cast<unsigned long long>(f.reopened),
                passes, gBells.load());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plix_wasapi_chime SECONDS\n");
        return 2;
    }
    return chime(std::atof(argv[1]));
}
