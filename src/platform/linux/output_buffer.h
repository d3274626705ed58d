// Collects the bytes of one screen operation so that it reaches the terminal
// in as few writes as possible (one, unless it is larger than the buffer).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace platform::linux_host {

class ByteSink {
public:
    virtual void write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

class OutputBuffer {
public:
    explicit OutputBuffer(ByteSink& sink) : sink_(sink) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer() { flush(); }

    void append(std::string_view bytes);
    void append(char byte) { append(std::string_view(&byte, 1)); }
    void appendNumber(unsigned value);
    void flush();

private:
    ByteSink& sink_;
    std::array<char, 4096> bytes_{};
    size_t length_ = 0;
};

}  // namespace platform::linux_host
