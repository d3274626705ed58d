#include "dos_calls.h"

namespace tool {

bool callDos(pc::Registers& r) {
    pc::callInterrupt(0x21, r);
    return (r.flags & pc::carryFlag) == 0;
}

int32_t createFile(const char* name) {
    auto r = pc::registersWith(0x3C00);
    r.cx = 0;
    r.dx = pc::nearOffset(name);
    return callDos(r) ? r.ax : -1;
}

bool writeFarBytes(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
    auto r = pc::registersWith(0x4000);
    r.bx = handle;
    r.cx = count;
    r.ds = segment;
    r.dx = offset;
    return callDos(r) && r.ax == count;
}

bool writeFile(uint16_t handle, const void* bytes, uint16_t count) {
    return writeFarBytes(handle, pc::programSegment(), pc::nearOffset(bytes), count);
}

void closeFile(uint16_t handle) {
    auto r = pc::registersWith(0x3E00);
    r.bx = handle;
    callDos(r);
}

void writeText(const char* text) {
    uint16_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    writeFile(1, text, length);
}

void exitProcess(uint8_t code) {
    auto r = pc::registersWith(static_cast<uint16_t>(0x4C00 | code));
    callDos(r);
    __builtin_unreachable();
}

}  // namespace tool
