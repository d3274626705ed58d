#include "platform/linux/key_decoder.h"

#include <optional>

#include "platform/linux/cp437.h"
#include "platform/linux/pc_keys.h"

namespace platform::linux_host {
namespace {

using pc_keys::Modifiers;
using pc_keys::NamedKey;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kUnknownCharacter = '?';

DecodedInput key(keystrokes::KeyEntry entry) {
    return {DecodedInput::Kind::Key, entry, 0, 0};
}

DecodedInput key(std::optional<keystrokes::KeyEntry> entry) {
    return entry ? key(*entry) : DecodedInput{};
}

bool isControl(uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4, Meta 8.
Modifiers modifiersFrom(uint16_t parameter) {
    const unsigned bits = parameter > 1 ? parameter - 1U : 0U;
    return {(bits & 1U) != 0, (bits & 10U) != 0, (bits & 4U) != 0};
}

// Final bytes that name a key alone or after "1;modifier": CSI A to D, H, F,
// Z, and (also after SS3) P to S.
std::optional<NamedKey> letterKey(uint8_t final) {
    switch (final) {
        case 'A': return NamedKey::Up;
        case 'B': return NamedKey::Down;
        case 'C': return NamedKey::Right;
        case 'D': return NamedKey::Left;
        case 'H': return NamedKey::Home;
        case 'F': return NamedKey::End;
        case 'P': return NamedKey::F1;
        case 'Q': return NamedKey::F2;
        case 'R': return NamedKey::F3;
        case 'S': return NamedKey::F4;
        case 'Z': return NamedKey::ShiftTab;
        default: return std::nullopt;
    }
}

// rxvt's arrows with a lower-case final: Shift after CSI, Ctrl after SS3.
std::optional<NamedKey> lowerCaseArrow(uint8_t final) {
    switch (final) {
        case 'a': return NamedKey::Up;
        case 'b': return NamedKey::Down;
        case 'c': return NamedKey::Right;
        case 'd': return NamedKey::Left;
        default: return std::nullopt;
    }
}

struct NumberedKey {
    NamedKey key;
    bool shifted;
};

// The number before '~' (or rxvt's '$', '^', '@'). 25 to 34 are F13 to F20,
// which the Linux console and rxvt send for Shift+F3 to Shift+F10.
std::optional<NumberedKey> numberedKey(uint16_t number) {
    switch (number) {
        case 1: case 7: return NumberedKey{NamedKey::Home, false};
        case 2: return NumberedKey{NamedKey::Insert, false};
        case 3: return NumberedKey{NamedKey::Delete, false};
        case 4: case 8: return NumberedKey{NamedKey::End, false};
        case 5: return NumberedKey{NamedKey::PageUp, false};
        case 6: return NumberedKey{NamedKey::PageDown, false};
        case 11: return NumberedKey{NamedKey::F1, false};
        case 12: return NumberedKey{NamedKey::F2, false};
        case 13: return NumberedKey{NamedKey::F3, false};
        case 14: return NumberedKey{NamedKey::F4, false};
        case 15: return NumberedKey{NamedKey::F5, false};
        case 17: return NumberedKey{NamedKey::F6, false};
        case 18: return NumberedKey{NamedKey::F7, false};
        case 19: return NumberedKey{NamedKey::F8, false};
        case 20: return NumberedKey{NamedKey::F9, false};
        case 21: return NumberedKey{NamedKey::F10, false};
        case 23: return NumberedKey{NamedKey::F11, false};
        case 24: return NumberedKey{NamedKey::F12, false};
        case 25: return NumberedKey{NamedKey::F3, true};
        case 26: return NumberedKey{NamedKey::F4, true};
        case 28: return NumberedKey{NamedKey::F5, true};
        case 29: return NumberedKey{NamedKey::F6, true};
        case 31: return NumberedKey{NamedKey::F7, true};
        case 32: return NumberedKey{NamedKey::F8, true};
        case 33: return NumberedKey{NamedKey::F9, true};
        case 34: return NumberedKey{NamedKey::F10, true};
        default: return std::nullopt;
    }
}

}  // namespace

DecodedInput KeyDecoder::feed(uint8_t byte) {
    switch (state_) {
        case State::Ground: return ground(byte);
        case State::Escape: return escape(byte);
        case State::Csi:
        case State::Ss3: return sequence(byte);
        case State::LinuxFunctionKey: return linuxFunctionKey(byte);
        case State::X10Mouse: return x10Mouse();
        case State::Utf8: return utf8(byte);
    }
    return {};
}

DecodedInput KeyDecoder::timeOut() {
    const State state = state_;
    const bool nothingAfterIntroducer = sequenceBytes_ == 0;
    reset();
    switch (state) {
        case State::Escape: return key(pc_keys::kEscape);
        // Escape and '[' or 'O' with nothing after them were typed with Alt.
        case State::Csi: return nothingAfterIntroducer ? key(pc_keys::withAlt('[')) : DecodedInput{};
        case State::Ss3: return nothingAfterIntroducer ? key(pc_keys::withAlt('O')) : DecodedInput{};
        default: return {};
    }
}

void KeyDecoder::reset() {
    state_ = State::Ground;
}

DecodedInput KeyDecoder::ground(uint8_t byte) {
    if (byte == kEsc) {
        state_ = State::Escape;
        return {};
    }
    if (byte < 0x80) {
        return key(pc_keys::forByte(byte));
    }
    if (!utf8Input_) {
        return key(kUnknownCharacter);
    }
    return utf8(byte);
}

DecodedInput KeyDecoder::escape(uint8_t byte) {
    if (byte == kEsc) {
        // Escape pressed twice: the first one is complete.
        return key(pc_keys::kEscape);
    }
    if (byte == '[') {
        beginSequence(State::Csi);
        return {};
    }
    if (byte == 'O') {
        beginSequence(State::Ss3);
        return {};
    }
    state_ = State::Ground;
    if (byte < 0x80) {
        return key(pc_keys::withAlt(byte));
    }
    // Alt with a character the PC keyboard does not have: read it, then drop it.
    if (utf8Input_) {
        altCharacter_ = true;
        return utf8(byte);
    }
    return {};
}

void KeyDecoder::beginSequence(State state) {
    state_ = state;
    parameters_ = {};
    parameterCount_ = 0;
    sequenceBytes_ = 0;
    malformed_ = false;
}

DecodedInput KeyDecoder::sequence(uint8_t byte) {
    if (byte == kEsc) {
        // Breaks the sequence off and begins a new one.
        state_ = State::Escape;
        return {};
    }
    if (isControl(byte) || byte >= 0x80) {
        state_ = State::Ground;
        return ground(byte);
    }
    const bool first = sequenceBytes_ == 0;
    if (sequenceBytes_ < UINT8_MAX) {
        ++sequenceBytes_;
    }
    if (byte >= 0x30 && byte <= 0x3F) {
        collectParameter(byte);
        return {};
    }
    // rxvt ends Shift combinations with '$', which ECMA-48 counts among the
    // intermediate bytes; no key sequence uses an intermediate byte.
    if (byte < 0x40 && byte != '$') {
        malformed_ = true;
        return {};
    }
    if (state_ == State::Csi && byte == '[' && first) {
        state_ = State::LinuxFunctionKey;
        return {};
    }
    if (state_ == State::Csi && byte == 'M' && first) {
        state_ = State::X10Mouse;
        mouseBytesDue_ = kX10MouseBytes;
        return {};
    }
    const State state = state_;
    state_ = State::Ground;
    if (malformed_) {
        return {};
    }
    return state == State::Csi ? finishCsi(byte) : finishSs3(byte);
}

void KeyDecoder::collectParameter(uint8_t byte) {
    if (byte == ';') {
        if (parameterCount_ == 0) {
            parameterCount_ = 1;
        }
        if (parameterCount_ == kMaxParameters) {
            malformed_ = true;
            return;
        }
        ++parameterCount_;
        return;
    }
    if (byte > '9') {
        // A private marker (< = > ?) or a sub-parameter (:): no key of ours.
        malformed_ = true;
        return;
    }
    if (parameterCount_ == 0) {
        parameterCount_ = 1;
    }
    uint16_t& value = parameters_[parameterCount_ - 1U];
    const auto digit = static_cast<uint16_t>(byte - '0');
    if (value > (kMaxParameterValue - digit) / 10) {
        malformed_ = true;
        return;
    }
    value = static_cast<uint16_t>(value * 10 + digit);
}

uint16_t KeyDecoder::parameter(uint8_t index) const {
    return index < parameterCount_ ? parameters_[index] : 0;
}

DecodedInput KeyDecoder::finishCsi(uint8_t final) {
    if (final == 'R' && reportExpected_ && parameterCount_ <= 2) {
        reportExpected_ = false;
        const auto orOne = [](uint16_t value) { return value == 0 ? uint16_t{1} : value; };
        return {DecodedInput::Kind::CursorReport, 0, orOne(parameter(0)), orOne(parameter(1))};
    }
    if (const auto named = letterKey(final)) {
        if (parameterCount_ == 0) {
            return key(pc_keys::forNamedKey(*named, {}));
        }
        if (parameterCount_ == 2 && parameter(0) <= 1) {
            return key(pc_keys::forNamedKey(*named, modifiersFrom(parameter(1))));
        }
        return {};
    }
    if (const auto arrow = lowerCaseArrow(final); arrow && parameterCount_ == 0) {
        return key(pc_keys::forNamedKey(*arrow, {.shift = true}));
    }
    const auto numbered = numberedKey(parameter(0));
    if (!numbered) {
        return {};
    }
    Modifiers modifiers{.shift = numbered->shifted};
    if (final == '~' && parameterCount_ <= 2) {
        const Modifiers added = modifiersFrom(parameter(1));
        modifiers = {modifiers.shift || added.shift, added.alt, added.ctrl};
    } else if (final == '$' && parameterCount_ == 1) {
        modifiers.shift = true;
    } else if (final == '^' && parameterCount_ == 1) {
        modifiers.ctrl = true;
    } else if (final == '@' && parameterCount_ == 1) {
        modifiers = {.shift = true, .ctrl = true};
    } else {
        return {};
    }
    return key(pc_keys::forNamedKey(numbered->key, modifiers));
}

DecodedInput KeyDecoder::finishSs3(uint8_t final) {
    // SS3 takes the modifier alone ("ESC O 5 P") or after 1 ("ESC O 1;5 P").
    Modifiers modifiers;
    if (parameterCount_ == 1) {
        modifiers = modifiersFrom(parameter(0));
    } else if (parameterCount_ == 2 && parameter(0) <= 1) {
        modifiers = modifiersFrom(parameter(1));
    } else if (parameterCount_ != 0) {
        return {};
    }
    if (const auto named = letterKey(final); named && final != 'Z') {
        return key(pc_keys::forNamedKey(*named, modifiers));
    }
    if (const auto arrow = lowerCaseArrow(final)) {
        return key(pc_keys::forNamedKey(*arrow, {.ctrl = true}));
    }
    return key(pc_keys::forKeypad(final));
}

DecodedInput KeyDecoder::linuxFunctionKey(uint8_t byte) {
    if (byte == kEsc) {
        state_ = State::Escape;
        return {};
    }
    state_ = State::Ground;
    if (isControl(byte) || byte >= 0x80) {
        return ground(byte);
    }
    if (byte >= 'A' && byte <= 'E') {
        return key(pc_keys::forNamedKey(static_cast<NamedKey>(byte - 'A'), {}));
    }
    return {};
}

// The report's bytes are taken whatever they are: button and position are
// sent as 20h plus their number, which reaches every byte from 20h to FFh.
DecodedInput KeyDecoder::x10Mouse() {
    if (--mouseBytesDue_ == 0) {
        state_ = State::Ground;
    }
    return {};
}

DecodedInput KeyDecoder::utf8(uint8_t byte) {
    if (state_ == State::Utf8) {
        if ((byte & 0xC0) != 0x80) {
            // The character was broken off: drop it and take the byte afresh.
            state_ = State::Ground;
            altCharacter_ = false;
            return ground(byte);
        }
        codePoint_ = codePoint_ << 6 | (byte & 0x3FU);
        if (--continuationsDue_ > 0) {
            return {};
        }
        state_ = State::Ground;
        const DecodedInput result = altCharacter_ ? DecodedInput{} : finishUtf8();
        altCharacter_ = false;
        return result;
    }
    // A lead byte. Stray continuation bytes, C0, C1 and F5h up cannot begin a
    // character.
    if (byte >= 0xC2 && byte <= 0xDF) {
        codePoint_ = byte & 0x1FU;
        continuationsDue_ = 1;
        smallestCodePoint_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        codePoint_ = byte & 0x0FU;
        continuationsDue_ = 2;
        smallestCodePoint_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        codePoint_ = byte & 0x07U;
        continuationsDue_ = 3;
        smallestCodePoint_ = 0x10000;
    } else {
        altCharacter_ = false;
        return {};
    }
    state_ = State::Utf8;
    return {};
}

DecodedInput KeyDecoder::finishUtf8() const {
    const bool overlong = codePoint_ < smallestCodePoint_;
    const bool surrogate = codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF;
    if (overlong || surrogate || codePoint_ > 0x10FFFF) {
        return {};
    }
    const auto byte = cp437::byteForCodePoint(codePoint_);
    return key(static_cast<keystrokes::KeyEntry>(byte.value_or(kUnknownCharacter)));
}

}  // namespace platform::linux_host
