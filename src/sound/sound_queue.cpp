#include "sound/sound_queue.h"

namespace {
constexpr uint8_t noteKind = 1;
}

void SoundQueue::attach(uint8_t* block) {
    ring = block;
    clear();
}

void SoundQueue::clear() {
    head = 0;
    tail = 0;
    used = 0;
}

void SoundQueue::putByte(uint8_t value) {
    ring[tail] = value;
    tail = static_cast<uint8_t>((tail + 1) % ringSize);
    ++used;
}

uint8_t SoundQueue::takeByte() {
    const uint8_t value = ring[head];
    head = static_cast<uint8_t>((head + 1) % ringSize);
    --used;
    return value;
}

bool SoundQueue::append(SoundEntry entry) {
    if (ring == nullptr || full()) return false;
    putByte(noteKind);
    putByte(static_cast<uint8_t>(entry.length & 0xFF));
    putByte(static_cast<uint8_t>(entry.length >> 8));
    putByte(static_cast<uint8_t>(entry.divisor & 0xFF));
    putByte(static_cast<uint8_t>(entry.divisor >> 8));
    return true;
}

SoundEntry SoundQueue::take() {
    takeByte();
    SoundEntry entry{};
    entry.length = takeByte();
    entry.length = static_cast<uint16_t>(entry.length | takeByte() << 8);
    entry.divisor = takeByte();
    entry.divisor = static_cast<uint16_t>(entry.divisor | takeByte() << 8);
    return entry;
}
