// The DOS calls the test tools make, over pc.h.
#pragma once

#include <cstdint>

#include "platform/dos/pc.h"

namespace tool {

// INT 21h with `r`; false when DOS reports a failure (carry set).
bool callDos(pc::Registers& r);

// A file created (or emptied) in the current directory; -1 on failure.
int32_t createFile(const char* name);
bool writeFile(uint16_t handle, const void* bytes, uint16_t count);
bool writeFarBytes(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count);
void closeFile(uint16_t handle);

// Text to standard output.
void writeText(const char* text);

[[noreturn]] void exitProcess(uint8_t code);

}  // namespace tool
