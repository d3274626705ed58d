// Bytes typed ahead that the run read from the terminal before any key was
// asked for: they came before the reply to the cursor-position request. Polls
// take them first, oldest first; those no poll takes are handed back to the
// terminal's input when the run ends, so that the next program reads them as
// they were typed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::linux_host {

class TypedAhead {
public:
    // The terminal's own input queue holds no more.
    static constexpr size_t kCapacity = 4096;

    // Whether the kernel takes bytes handed back to the terminal (TIOCSTI): it
    // refuses when dev.tty.legacy_tiocsti is 0, unless the process has
    // CAP_SYS_ADMIN.
    static bool handingBackAllowed();

    // Further bytes are dropped once kCapacity are held.
    void hold(uint8_t byte);
    size_t held() const { return end_ - first_; }
    // Forgets the bytes held from the `index`-th (counted from the first held)
    // on.
    void dropFrom(size_t index);
    std::optional<uint8_t> take();
    void clear();

    // Async-signal-safe. Hands the bytes held back to the terminal `fd`,
    // followed, when `inForeground` (a background read would stop the
    // process), by what it has received since, so that their order stays as
    // typed; where the kernel refuses, the bytes held are lost and the rest is
    // left in the terminal's input. Nothing is held afterwards.
    void handBack(int fd, bool inForeground);

private:
    uint8_t bytes_[kCapacity] = {};
    std::atomic<size_t> first_{0};
    std::atomic<size_t> end_{0};
};

}  // namespace platform::linux_host
