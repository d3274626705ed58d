// Turns the bytes a terminal sends for keystrokes into PC keystrokes. Byte by
// byte, with no clock of its own: the caller reports a pause in the input with
// timeOut(), which is what tells a lone Escape from the start of a sequence.
//
// Understood: ASCII and control bytes; UTF-8 characters (as their code page 437
// byte, or '?' when the code page has none); Escape followed by a key as Alt
// with that key; the sequences of xterm, VT220, rxvt and the Linux console for
// F1 to F12, the cursor and editing keys and Shift+Tab, with xterm's modifier
// parameter or rxvt's modifier finals; the keypad in application mode; and the
// terminal's cursor-position report. A mouse report is no key and is dropped
// whole, in each of its forms: X10's ESC [ M and three bytes of any value,
// 1006's ESC [ < button ; column ; row M (or m), and 1015's ESC [ button ;
// column ; row M. A sequence that is not understood, or is broken off by a
// control byte or a pause, is dropped whole.
#pragma once

#include <array>
#include <cstdint>

#include "platform/keystrokes.h"

namespace platform::linux_host {

struct DecodedInput {
    enum class Kind : uint8_t { Nothing, Key, CursorReport };
    Kind kind = Kind::Nothing;
    keystrokes::KeyEntry key = 0;
    // CursorReport: counted from 1.
    uint16_t row = 0;
    uint16_t column = 0;
};

class KeyDecoder {
public:
    // `utf8Input`: bytes from 80h up are UTF-8; otherwise each is a character
    // of some other code page and counts as one unknown character.
    explicit KeyDecoder(bool utf8Input) : utf8Input_(utf8Input) {}

    // The next sequence ending in 'R' with a row and column is the reply to a
    // cursor-position request rather than a function key.
    void expectCursorReport() { reportExpected_ = true; }
    bool cursorReportExpected() const { return reportExpected_; }

    // At most one result per byte.
    DecodedInput feed(uint8_t byte);
    // Nothing arrived for a while: a pending Escape is the Escape key, any other
    // unfinished sequence is dropped.
    DecodedInput timeOut();
    // A sequence or character has begun and is not finished.
    bool pending() const { return state_ != State::Ground; }
    // Forgets an unfinished sequence.
    void reset();

private:
    enum class State : uint8_t { Ground, Escape, Csi, Ss3, LinuxFunctionKey, X10Mouse, Utf8 };

    // X10's mouse report: button, column and row, each one byte.
    static constexpr uint8_t kX10MouseBytes = 3;

    static constexpr uint8_t kMaxParameters = 4;
    static constexpr uint16_t kMaxParameterValue = 9999;

    DecodedInput ground(uint8_t byte);
    DecodedInput escape(uint8_t byte);
    DecodedInput sequence(uint8_t byte);
    DecodedInput linuxFunctionKey(uint8_t byte);
    DecodedInput x10Mouse();
    DecodedInput utf8(uint8_t byte);
    DecodedInput finishCsi(uint8_t final);
    DecodedInput finishSs3(uint8_t final);
    void beginSequence(State state);
    void collectParameter(uint8_t byte);
    uint16_t parameter(uint8_t index) const;
    DecodedInput finishUtf8() const;

    bool utf8Input_;
    bool reportExpected_ = false;
    State state_ = State::Ground;

    // Csi and Ss3: the parameters so far (0 when left out), how many bytes
    // followed the introducer, and whether anything made the sequence unusable.
    std::array<uint16_t, kMaxParameters> parameters_{};
    uint8_t parameterCount_ = 0;
    uint8_t sequenceBytes_ = 0;
    bool malformed_ = false;
    // X10Mouse: the report's bytes still due.
    uint8_t mouseBytesDue_ = 0;

    // Utf8: the code point so far, continuation bytes still due, the smallest
    // code point the lead byte may encode, and whether Alt came with it.
    char32_t codePoint_ = 0;
    uint8_t continuationsDue_ = 0;
    char32_t smallestCodePoint_ = 0;
    bool altCharacter_ = false;
};

}  // namespace platform::linux_host
