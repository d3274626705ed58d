/*
 * Bytes gather in a fixed array and go to the sink only when more arrive while it is full, or on a
 * flush.
 */
#include "platform/linux/output_buffer.h"

#include <algorithm>

namespace platform::linux_host {

void OutputBuffer::append(std::string_view bytes) {
    while (!bytes.empty()) {
        if (length_ == bytes_.size()) {
            flush();
        }
        const size_t part = std::min(bytes.size(), bytes_.size() - length_);
        std::copy_n(bytes.data(), part, bytes_.data() + length_);
        length_ += part;
        bytes.remove_prefix(part);
    }
}

// The recursion puts the higher digits out first: 407 appends 4, 0, 7, and 0 still gives one
// digit.
void OutputBuffer::appendNumber(unsigned value) {
    if (value >= 10) {
        appendNumber(value / 10);
    }
    append(static_cast<char>('0' + value % 10));
}

void OutputBuffer::flush() {
    if (length_ > 0) {
        sink_.write({bytes_.data(), length_});
        length_ = 0;
    }
}

}  // namespace platform::linux_host
