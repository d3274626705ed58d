// First in, first out queue of notes, kept in the 256-byte block obtained at
// start-up: a ring of 5-byte records (kind 1, length, divisor, low byte first)
// in the block's first 192 bytes.
#pragma once

#include <cstdint>

struct SoundEntry {
    uint16_t length;   // player ticks, 1 to 65535
    uint16_t divisor;  // the speaker sounds timer::inputClockHz / divisor Hz
};

class SoundQueue {
public:
    static constexpr uint16_t blockSize = 256;
    static constexpr uint8_t ringSize = 192;
    static constexpr uint8_t recordSize = 5;

    void attach(uint8_t* block);
    void clear();
    bool empty() const { return used == 0; }
    bool full() const { return used > ringSize - recordSize; }
    // Appends unless full; returns whether it did.
    bool append(SoundEntry entry);
    SoundEntry take();

private:
    void putByte(uint8_t value);
    uint8_t takeByte();

    uint8_t* ring = nullptr;
    uint8_t head = 0;
    uint8_t tail = 0;
    uint8_t used = 0;
};
