// The one memory block a hosted system hands out: the sound queue's, the
// only block the services ask of the operating system. It answers as DOS's
// functions 48h and 49h would.
#pragma once

#include <cstdint>

#include "platform/os.h"

namespace platform::hosted {

class QueueBlock {
public:
    os::Allocation allocate(uint16_t paragraphs) {
        if (allocated_ || paragraphs * 16U > sizeof block_) {
            return {nullptr, os::error::insufficientMemory};
        }
        allocated_ = true;
        return {block_, 0};
    }

    uint16_t release(uint8_t* block) {
        if (block != block_ || !allocated_) {
            return os::error::invalidBlock;
        }
        allocated_ = false;
        return 0;
    }

private:
    alignas(16) uint8_t block_[256] = {};
    bool allocated_ = false;
};

}  // namespace platform::hosted
