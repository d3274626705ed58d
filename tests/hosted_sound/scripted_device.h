// A sound device for the engine's tests whose answers the test writes: it
// plays what it is given in real time, as a sound server would, and keeps
// what a listener would have heard, gaps included. The faults of real sound
// servers are switched on and off while the engine runs: a server that dies
// and one that comes back, a stall, a delay reading that jumps, a quantum
// that grows, an underrun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/hosted_sound/device.h"

class ScriptedDevice {
public:
    static constexpr uint32_t kRate = 48000;

    ScriptedDevice();
    ~ScriptedDevice();
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    // The device's verbs, on this instance (one at a time).
    platform::hosted_sound::Device device();

    // The server is gone: the open stream answers every call as lost and
    // opens fail, until `comeBack`. A server that has just started may be
    // slow to play: a stream opened from then on plays nothing for
    // `startLateNs` after its first write, its delay reading all it holds.
    void die();
    void comeBack(int64_t startLateNs = 0);
    // Takes nothing and plays nothing, its delay frozen, until `resume`.
    void stall();
    void resume();
    // The server takes its blocks `frames` at a time, at the start of each
    // of its cycles (0: frame by frame, as it plays), from `afterNs` on.
    // With `takenAhead`, it takes its first block of the new size at once,
    // that many frames larger, and plays it after the block it is playing:
    // as PipeWire took 2048 frames and 18 ms more beyond real time as its
    // quantum grew.
    void setQuantum(size_t frames, size_t takenAhead = 0, int64_t afterNs = 0);
    // The delay reads `frames` more than it is for the next `ns`.
    void jumpDelay(long frames, int64_t ns);
    // Drops what it holds, as a server that ran late does.
    void underrun();
    // A cut takes effect only at the next multiple of `frames` of what the
    // stream played (Wine's PulseAudio driver cuts on a 5 ms grid); 0: at
    // once.
    void setCutGrid(size_t frames);

    // What was heard from the first frame written on, one sample per frame
    // of real time, silence where nothing played.
    std::vector<int16_t> heard();
    // Steady-clock nanoseconds at which the first frame of `heard` played.
    int64_t firstWriteNs();
    unsigned opens();
    // A stream is open and not closed yet.
    bool streamOpen();
    unsigned underruns();

private:
    struct Stream;
    struct Verbs;
    void advance(int64_t now);
    void playFrame();
    void takeBlock(Stream& s, std::vector<int16_t>& block, size_t take);
    void appendHeard(int16_t sample);

    std::mutex mutex_;
    bool dead_ = false;
    bool stalled_ = false;
    size_t quantum_ = 0;
    size_t takeAhead_ = 0;  // the next block, this much larger, is taken at once
    struct QuantumChange {
        int64_t at = 0;  // from this frame on; 0: none due
        size_t frames = 0;
        size_t takenAhead = 0;
    } quantumChange_;
    int64_t startLate_ = 0;
    size_t cutGrid_ = 0;
    long jump_ = 0;
    int64_t jumpUntil_ = 0;
    Stream* open_ = nullptr;  // the stream that plays
    unsigned opens_ = 0;
    unsigned underruns_ = 0;
    int64_t firstWrite_ = 0;  // 0: nothing written yet
    std::vector<int16_t> heard_;
};
