// The keyboard buffer filled from the terminal's bytes: decoded keys wait
// here, oldest first, until they are taken. The terminal is read one key at a
// time, so it seldom holds more than one; a full buffer drops further keys,
// as the PC's does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/keystrokes.h"
#include "platform/linux/key_decoder.h"

namespace platform::linux_host {

struct CursorPosition {
    uint16_t row;  // from 1
    uint16_t column;
};

class KeyboardInput {
public:
    static constexpr size_t kCapacity = 32;

    explicit KeyboardInput(bool utf8Input) : decoder_(utf8Input) {}

    // Keys go into the buffer; a cursor-position report, if one completes, is
    // returned.
    std::optional<CursorPosition> feed(uint8_t byte);
    void timeOut();

    KeyDecoder& decoder() { return decoder_; }
    bool empty() const { return count_ == 0; }
    // The oldest key; 0000h, which keystroke readers drop, when there is none.
    keystrokes::KeyEntry take();
    // Empties the buffer and forgets an unfinished sequence.
    void clear();

private:
    std::optional<CursorPosition> accept(const DecodedInput& input);

    KeyDecoder decoder_;
    std::array<keystrokes::KeyEntry, kCapacity> keys_{};
    size_t first_ = 0;
    size_t count_ = 0;
};

}  // namespace platform::linux_host
