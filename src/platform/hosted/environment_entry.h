// The environment of a hosted process, as the C run time keeps it (a list
// of "NAME=value" strings ending in a null), read as the services read the
// PC's environment block: one entry at a time, in pieces.
#pragma once

#include <cstdint>
#include <cstring>

namespace platform::hosted {

// As machine::readEnvironmentEntry: up to `size` bytes of entry `index`
// from byte `from` on, how many were copied, or -1 past the last entry.
inline int32_t readEnvironmentEntry(const char* const* environment, uint16_t index, uint32_t from, char* text,
                                    uint16_t size) {
    for (uint16_t i = 0; environment[i] != nullptr; ++i) {
        if (i == index) {
            const char* entry = environment[i];
            if (strnlen(entry, from) < from) {
                return 0;
            }
            const size_t count = strnlen(entry + from, size);
            memcpy(text, entry + from, count);
            return static_cast<int32_t>(count);
        }
    }
    return -1;
}

}  // namespace platform::hosted
