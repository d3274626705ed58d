// What the tick thread of the sound engine holds on its own, shared by its
// steps (tick_thread.cpp) and the keeper of its device (device_keeper.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hosted_sound/device_keeper.h"
#include "platform/hosted_sound/engine.h"

namespace platform::hosted_sound {

constexpr size_t kMaxBells = 8;

// What the tick thread holds on its own.
struct SoundEngine::Output {
    DeviceKeeper keeper;  // of the device as it was when the thread started
    SquareWave wave{kRate};
    std::vector<int16_t> block;
    std::vector<int16_t> silence;
    std::vector<Snapshot> due;
    bool padToTimeline = false;  // the stream starts again: silence first, so the timeline is heard on time
    int64_t refusedSince = 0;    // the device has taken nothing since; 0: it takes
    int64_t endCheckAt = 0;      // stopping: when the ending's sample is heard, by the device's delay
    // The terminal bell, when there is no device: rung when a note starts
    // that comes at least a pass after the latest bell, at the time it is
    // heard.
    std::array<uint64_t, kMaxBells> bells{};
    size_t bellCount = 0;
    bool bellRung = false;
    uint64_t lastBell = 0;
    uint64_t bellGap = 0;
};

// One block of samples, from `start` on.
struct SoundEngine::Chunk {
    uint64_t start = 0;
    size_t frames = 0;
    RenderTap tap = nullptr;
    void* tapContext = nullptr;
    bool withBell = false;
};

}  // namespace platform::hosted_sound
