// Fuzzes the key decoder two ways, chosen by the first byte:
// - composed: the input picks a run of known key sequences and of sequences
//   the decoder must drop (unknown, malformed, broken off by a pause, mouse
//   reports), and the keys decoded must be exactly those of the known
//   sequences, in order;
// - raw: the input itself is fed (FFh standing for a pause), and no output may
//   carry a fragment of a sequence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/key_decoder.h"

namespace {

using platform::keystrokes::KeyEntry;
using platform::linux_host::DecodedInput;
using platform::linux_host::KeyDecoder;

struct KnownSequence {
    std::string_view bytes;
    KeyEntry key;
    // Ends the way a longer sequence begins: decided only by a pause.
    bool needsPause;
};

constexpr KnownSequence kKnown[] = {
    {"a", 0x1E61, false},           {"\r", 0x1C0D, false},          {"\x7f", 0x0E08, false},
    {"\x1b", 0x011B, true},         {"\x1b" "a", 0x1E00, false},    {"\x1b[", 0x1A00, true},
    {"\x1bO", 0x1800, true},        {"\x1b[A", 0x4800, false},      {"\x1bOP", 0x3B00, false},
    {"\x1b[15~", 0x3F00, false},    {"\x1b[24;5~", 0x8A00, false},  {"\x1b[1;2P", 0x5400, false},
    {"\x1b[1;5D", 0x7300, false},   {"\x1b[Z", 0x0F00, false},      {"\x1b[[E", 0x3F00, false},
    {"\x1b[2$", 0x5200, false},     {"\x1b[11^", 0x5E00, false},    {"\x1bOd", 0x7300, false},
    {"\x1bOM", 0x1C0D, false},      {"\x1b[25~", 0x5600, false},    {"\xc3\xa9", 0x0082, false},
    {"\xe2\x96\xba", 0x0010, false}, {"\xf0\x9f\x98\x80", 0x003F, false},
};

// Final bytes that end no key sequence, after CSI or SS3.
constexpr std::string_view kUnknownFinals = "EGIJKLNTUVWYefghiz`{|}";

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ == size_; }
    uint8_t next() { return empty() ? 0 : data_[position_++]; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// A mouse report in one of its forms: X10's three bytes of 20h up, or the
// parameters of 1006 (after '<', ending in M or m) and of 1015.
void appendMouseReport(Input& input, std::string& bytes) {
    const uint8_t form = input.next() % 3;
    bytes += "\x1b[";
    if (form == 0) {
        bytes += 'M';
        for (int i = 0; i < 3; ++i) {
            bytes += static_cast<char>(0x20 + input.next() % 0xE0);
        }
        return;
    }
    if (form == 1) {
        bytes += '<';
    }
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            bytes += ';';
        }
        bytes += std::to_string(input.next() * 4);
    }
    bytes += form == 1 && (input.next() & 1) != 0 ? 'm' : 'M';
}

// A sequence that must come out as nothing; true when only a pause ends it.
bool appendDropped(Input& input, bool utf8Input, std::string& bytes) {
    const uint8_t kind = input.next() % 5;
    if (kind == 4) {
        appendMouseReport(input, bytes);
        return false;
    }
    const size_t length = 1 + input.next() % 12;
    if (kind == 3 && utf8Input) {
        // Broken UTF-8: a lead byte whose character is cut short.
        bytes += static_cast<char>(0xE0 | (input.next() & 0x0F));
        return true;
    }
    bytes += kind == 2 ? "\x1bO" : "\x1b[";
    for (size_t i = 0; i < length; ++i) {
        // Parameters, with the odd private marker or sub-parameter.
        bytes += static_cast<char>(0x30 + input.next() % 16);
    }
    if (kind == 1) {
        return true;
    }
    bytes += kUnknownFinals[input.next() % kUnknownFinals.size()];
    return false;
}

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void collect(const DecodedInput& decoded, std::vector<KeyEntry>& keys) {
    if (decoded.kind == DecodedInput::Kind::Key) {
        keys.push_back(decoded.key);
    }
}

void composed(Input& input, bool utf8Input) {
    KeyDecoder decoder(utf8Input);
    std::vector<KeyEntry> expected;
    std::vector<KeyEntry> decoded;
    while (!input.empty()) {
        std::string bytes;
        bool needsPause = false;
        const uint8_t choice = input.next();
        if (choice % 3 == 0) {
            needsPause = appendDropped(input, utf8Input, bytes);
        } else {
            const KnownSequence& known = kKnown[choice / 3 % std::size(kKnown)];
            if (!utf8Input && static_cast<uint8_t>(known.bytes[0]) >= 0x80) {
                continue;
            }
            bytes = known.bytes;
            needsPause = known.needsPause;
            expected.push_back(known.key);
        }
        for (char byte : bytes) {
            collect(decoder.feed(static_cast<uint8_t>(byte)), decoded);
        }
        if (needsPause || (input.next() & 1) != 0) {
            collect(decoder.timeOut(), decoded);
        }
    }
    collect(decoder.timeOut(), decoded);
    check(decoded == expected);
}

void raw(Input& input, bool utf8Input, bool reportExpected) {
    KeyDecoder decoder(utf8Input);
    if (reportExpected) {
        decoder.expectCursorReport();
    }
    int reports = 0;
    while (!input.empty()) {
        const uint8_t byte = input.next();
        const DecodedInput decoded = byte == 0xFF ? decoder.timeOut() : decoder.feed(byte);
        if (byte == 0xFF) {
            check(!decoder.pending());
        }
        if (decoded.kind == DecodedInput::Kind::Key) {
            // Never the break entry, and Escape only as the whole key.
            check(decoded.key != 0);
            check((decoded.key & 0xFF) != 0x1B || decoded.key == 0x011B);
        } else if (decoded.kind == DecodedInput::Kind::CursorReport) {
            check(decoded.row >= 1 && decoded.column >= 1);
            ++reports;
        }
    }
    check(reports <= (reportExpected ? 1 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    const uint8_t mode = input.next();
    if ((mode & 1) != 0) {
        raw(input, (mode & 2) != 0, (mode & 4) != 0);
    } else {
        composed(input, (mode & 2) != 0);
    }
    return 0;
}
