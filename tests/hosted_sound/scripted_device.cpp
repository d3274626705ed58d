#include "scripted_device.h"

#include <cerrno>
#include <chrono>
#include <deque>

namespace hs = platform::hosted_sound;

namespace {

constexpr size_t kBufferFrames = 14400;  // 300 ms, as the engine asks
ScriptedDevice* gInstance = nullptr;

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct ScriptedDevice::Stream {
    std::deque<int16_t> queue;   // written, not yet taken by the server
    std::vector<int16_t> block;  // taken by the server, playing
    std::vector<int16_t> next;   // taken ahead, played after the block
    size_t blockPos = 0;
    size_t blockBefore = 0;  // the size of the block before this one, which the delay still reads
    bool playing = false;  // started by a write; stops when it runs dry
    int64_t startLate = 0;  // plays this long after its first write
    int64_t startsAt = 0;   // 0: not written yet
    bool lost = false;
};

ScriptedDevice::ScriptedDevice() {
    gInstance = this;
}

ScriptedDevice::~ScriptedDevice() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

void ScriptedDevice::appendHeard(int16_t sample) {
    heard_.push_back(sample);
}

// Plays up to `now`: one frame of real time after another, from the server's
// block, which it refills from the queue at the start of each cycle. A queue
// that holds less than a block then is an underrun, as a sound server's
// ALSA plugin has it: what there is plays, silence fills the rest of the
// block, and the stream, recovered, starts again at its next write.
void ScriptedDevice::advance(int64_t now) {
    if (firstWrite_ == 0) {
        return;
    }
    const auto wall = static_cast<size_t>((now - firstWrite_) * int64_t{kRate} / 1000000000);
    while (heard_.size() < wall) {
        playFrame();
    }
}

// One frame heard: the server's block's next, or silence.
void ScriptedDevice::playFrame() {
    Stream* s = open_;
    const int64_t at = firstWrite_ + static_cast<int64_t>(heard_.size()) * 1000000000 / kRate;
    if (s == nullptr || stalled_ || dead_ || at < s->startsAt) {
        appendHeard(0);
        return;
    }
    if (quantumChange_.at != 0 && at >= quantumChange_.at) {
        quantum_ = quantumChange_.frames;
        takeAhead_ = quantumChange_.takenAhead;
        quantumChange_.at = 0;
    }
    if (takeAhead_ > 0 && s->playing) {
        takeBlock(*s, s->next, quantum_ + takeAhead_);
        takeAhead_ = 0;
    }
    if (s->blockPos == s->block.size()) {
        s->blockBefore = s->block.size();
        s->blockPos = 0;
        if (!s->next.empty()) {
            s->block.swap(s->next);
            s->next.clear();
        } else {
            takeBlock(*s, s->block, quantum_ == 0 ? 1 : quantum_);
        }
        if (s->block.empty()) {
            appendHeard(0);
            return;
        }
    }
    appendHeard(s->block[s->blockPos++]);
}

// The server takes a block of `take` frames from the queue. One that holds
// less is an underrun: what there is plays, then silence.
void ScriptedDevice::takeBlock(Stream& s, std::vector<int16_t>& block, size_t take) {
    block.clear();
    for (size_t i = 0; s.playing && i < take && !s.queue.empty(); ++i) {
        block.push_back(s.queue.front());
        s.queue.pop_front();
    }
    if (s.playing && block.size() < take) {
        s.playing = false;  // ran dry
        ++underruns_;
    }
    if (!block.empty()) {
        block.resize(take, 0);
    }
}

// The verbs, on the one instance.
struct ScriptedDevice::Verbs {
    static int open(const hs::DeviceRequest&, hs::Stream* stream, hs::DeviceFormat* format) {
        ScriptedDevice& self = *gInstance;
        std::lock_guard<std::mutex> lock(self.mutex_);
        if (self.dead_) {
            return -ECONNREFUSED;
        }
        auto* s = new Stream;
        s->startLate = self.startLate_;
        self.open_ = s;
        ++self.opens_;
        *stream = s;
        format->rate = kRate;
        format->bufferFrames = kBufferFrames;
        return 0;
    }

    static long room(hs::Stream stream) {
        ScriptedDevice& self = *gInstance;
        std::lock_guard<std::mutex> lock(self.mutex_);
        auto* s = static_cast<Stream*>(stream);
        self.advance(nowNs());
        if (s->lost) {
            return -EPIPE;
        }
        return self.stalled_ ? 0 : static_cast<long>(kBufferFrames - std::min(kBufferFrames, s->queue.size()));
    }

    static long delay(hs::Stream stream) {
        ScriptedDevice& self = *gInstance;
        std::lock_guard<std::mutex> lock(self.mutex_);
        auto* s = static_cast<Stream*>(stream);
        const int64_t now = nowNs();
        self.advance(now);
        if (s->lost) {
            return -EPIPE;
        }
        // The server's part is read as of its cycle before: for one cycle
        // after its quantum changed the delay is off by the change.
        const size_t serverHeld =
            s->blockPos < s->block.size() ? s->blockBefore - std::min(s->blockBefore, s->blockPos) : 0;
        const long held = static_cast<long>(s->queue.size() + serverHeld + s->next.size());
        return held + (now < self.jumpUntil_ ? self.jump_ : 0);
    }

    static long write(hs::Stream stream, const int16_t* mono, size_t frames) {
        ScriptedDevice& self = *gInstance;
        std::lock_guard<std::mutex> lock(self.mutex_);
        auto* s = static_cast<Stream*>(stream);
        const int64_t now = nowNs();
        self.advance(now);
        if (s->lost) {
            return -EPIPE;
        }
        if (self.stalled_) {
            return 0;
        }
        const size_t taken = std::min(frames, kBufferFrames - std::min(kBufferFrames, s->queue.size()));
        s->queue.insert(s->queue.end(), mono, mono + taken);
        if (taken > 0) {
            s->playing = true;
            if (s->startsAt == 0) {
                s->startsAt = now + s->startLate;
            }
            if (self.firstWrite_ == 0) {
                self.firstWrite_ = now;
            }
        }
        return static_cast<long>(taken);
    }

    static int cut(hs::Stream stream) {
        ScriptedDevice& self = *gInstance;
        std::lock_guard<std::mutex> lock(self.mutex_);
        auto* s = static_cast<Stream*>(stream);
        self.advance(nowNs());
        while (self.cutGrid_ != 0 && self.heard_.size() % self.cutGrid_ != 0) {
            self.playFrame();
        }
        s->queue.clear();
        s->block.clear();
        s->next.clear();
        s->blockPos = 0;
        s->playing = false;
        return s->lost ? -EPIPE : 0;
    }

    static int resume(hs::Stream stream) { return static_cast<Stream*>(stream)->lost ? -EPIPE : 0; }

    static uint64_t underruns(hs::Stream) {
        std::lock_guard<std::mutex> lock(gInstance->mutex_);
        return gInstance->underruns_;
    }

    static void close(hs::Stream stream, bool) {
        ScriptedDevice& self = *gInstance;
        std::lock_guard<std::mutex> lock(self.mutex_);
        auto* s = static_cast<Stream*>(stream);
        self.advance(nowNs());
        if (self.open_ == s) {
            self.open_ = nullptr;
        }
        delete s;
    }
};

hs::Device ScriptedDevice::device() {
    gInstance = this;
    hs::Device d;
    d.open = Verbs::open;
    d.room = Verbs::room;
    d.delay = Verbs::delay;
    d.write = Verbs::write;
    d.cut = Verbs::cut;
    d.resume = Verbs::resume;
    d.underruns = Verbs::underruns;
    d.close = Verbs::close;
    return d;
}

void ScriptedDevice::die() {
    std::lock_guard<std::mutex> lock(mutex_);
    advance(nowNs());
    dead_ = true;
    if (open_ != nullptr) {
        open_->lost = true;
    }
}

void ScriptedDevice::comeBack(int64_t startLateNs) {
    std::lock_guard<std::mutex> lock(mutex_);
    advance(nowNs());
    dead_ = false;
    startLate_ = startLateNs;
}

void ScriptedDevice::stall() {
    std::lock_guard<std::mutex> lock(mutex_);
    advance(nowNs());
    stalled_ = true;
}

void ScriptedDevice::resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    advance(nowNs());
    stalled_ = false;
}

void ScriptedDevice::setQuantum(size_t frames, size_t takenAhead, int64_t afterNs) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = nowNs();
    advance(now);
    quantumChange_ = QuantumChange{now + afterNs, frames, takenAhead};
}

void ScriptedDevice::jumpDelay(long frames, int64_t ns) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = nowNs();
    advance(now);
    jump_ = frames;
    jumpUntil_ = now + ns;
}

void ScriptedDevice::setCutGrid(size_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    cutGrid_ = frames;
}

void ScriptedDevice::underrun() {
    std::lock_guard<std::mutex> lock(mutex_);
    advance(nowNs());
    if (open_ != nullptr) {
        open_->queue.clear();
        open_->block.clear();
        open_->blockPos = 0;
        open_->playing = false;
        ++underruns_;
    }
}

std::vector<int16_t> ScriptedDevice::heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    advance(nowNs());
    return heard_;
}

int64_t ScriptedDevice::firstWriteNs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return firstWrite_;
}

bool ScriptedDevice::streamOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_ != nullptr;
}

unsigned ScriptedDevice::opens() {
    std::lock_guard<std::mutex> lock(mutex_);
    return opens_;
}

unsigned ScriptedDevice::underruns() {
    std::lock_guard<std::mutex> lock(mutex_);
    return underruns_;
}
