#include "platform/dos/vectors.h"

namespace dos_host {

pc::FarPointer getVector(uint8_t number) {
    pc::Registers r = pc::registersWith(static_cast<uint16_t>(0x3500 | number));
    pc::callInterrupt(0x21, r);
    return {r.bx, r.es};
}

void setVector(uint8_t number, pc::FarPointer handler) {
    pc::Registers r = pc::registersWith(static_cast<uint16_t>(0x2500 | number));
    r.dx = handler.offset;
    r.ds = handler.segment;
    pc::callInterrupt(0x21, r);
}

}  // namespace dos_host
