#include "platform/linux/keyboard_input.h"

namespace platform::linux_host {

std::optional<CursorPosition> KeyboardInput::feed(uint8_t byte) {
    return accept(decoder_.feed(byte));
}

void KeyboardInput::timeOut() {
    accept(decoder_.timeOut());
}

keystrokes::KeyEntry KeyboardInput::take() {
    if (count_ == 0) {
        return 0;
    }
    const keystrokes::KeyEntry key = keys_[first_];
    first_ = (first_ + 1) % kCapacity;
    --count_;
    return key;
}

void KeyboardInput::clear() {
    count_ = 0;
    decoder_.reset();
}

std::optional<CursorPosition> KeyboardInput::accept(const DecodedInput& input) {
    switch (input.kind) {
        case DecodedInput::Kind::Key:
            if (count_ < kCapacity) {
                keys_[(first_ + count_) % kCapacity] = input.key;
                ++count_;
            }
            return std::nullopt;
        case DecodedInput::Kind::CursorReport:
            return CursorPosition{input.row, input.column};
        case DecodedInput::Kind::Nothing:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace platform::linux_host
