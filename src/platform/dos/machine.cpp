// Process-wide state on the PC that is neither a trap (machine_traps.cpp,
// machine_coprocessor.cpp) nor the location of a failure
// (machine_failure_location.cpp): the console vectors copied aside for the
// run, the machine probe, the memory checks, the environment and the pause
// before the closing prompt.
#include "platform/machine.h"

#include "platform/dos/bios_data.h"
#include "platform/dos/interrupt_controller.h"
#include "platform/dos/pc.h"
#include "platform/dos/runtime/image.h"
#include "platform/dos/vectors.h"

using dos_host::getVector;
using dos_host::setVector;
namespace vector = dos_host::vector;
namespace interrupt_controller = dos_host::interrupt_controller;

namespace {

// The machine model byte, at the end of the BIOS.
constexpr uint16_t biosRomSegment = 0xF000;
constexpr uint16_t modelByte = 0xFFFE;
// A machine of this model (the AT) may leave IRQ 2, where the second
// interrupt controller cascades, masked.
constexpr uint8_t cascadeModelByte = 0xFC;

// Where start-up keeps the clock-tick vector for the run: 0000:0512.
constexpr uint16_t clockTickStoreSegment = 0x0000;
constexpr uint16_t clockTickStoreOffset = 0x0512;

constexpr uint16_t environmentPointer = 0x2C;  // in the program segment prefix
constexpr uint16_t environmentLimit = 0x8000;

struct ConsoleVectors {
    pc::FarPointer spareKeyboard;
    pc::FarPointer spareTimer;
};
ConsoleVectors consoleVectors;

// Where the last read of the environment stopped: `from` bytes into entry
// `index`, at offset `at` of the environment. Reading an entry on piece by
// piece, or a later entry, goes on from there rather than walking the
// environment from its start again. Entry 0 starts at offset 0.
struct EnvironmentPlace {
    uint16_t index;
    uint32_t from;
    uint16_t at;
};
EnvironmentPlace environmentPlace;

}  // namespace

namespace platform::machine {

Probe probe() {
    return {pc::peekByte(biosRomSegment, modelByte),
            pc::peekByte(dos_host::biosDataSegment, dos_host::bios_data::keyboardFlags)};
}

void setUpConsole() {
    const uint16_t flags = pc::disableInterrupts();
    if (probe().modelByte == cascadeModelByte) {
        interrupt_controller::unmask(interrupt_controller::cascadeBit);
    }
    consoleVectors.spareKeyboard = getVector(vector::spareKeyboard);
    consoleVectors.spareTimer = getVector(vector::spareTimer);
    setVector(vector::spareKeyboard, getVector(vector::keyboard));
    setVector(vector::spareTimer, getVector(vector::timer));
    const pc::FarPointer clockTick = getVector(vector::clockTick);
    pc::pokeWord(clockTickStoreSegment, clockTickStoreOffset, clockTick.offset);
    pc::pokeWord(clockTickStoreSegment, clockTickStoreOffset + 2, clockTick.segment);
    pc::restoreInterruptFlag(flags);
}

void restoreConsole() {
    pc::disableInterrupts();
    interrupt_controller::mask(interrupt_controller::timerBit);
    setVector(vector::clockTick, {pc::peekWord(clockTickStoreSegment, clockTickStoreOffset),
                                  pc::peekWord(clockTickStoreSegment, clockTickStoreOffset + 2)});
    setVector(vector::keyboard, getVector(vector::spareKeyboard));
    setVector(vector::spareKeyboard, consoleVectors.spareKeyboard);
    setVector(vector::spareTimer, consoleVectors.spareTimer);
    interrupt_controller::unmask(interrupt_controller::timerBit);
    pc::enableInterrupts();
}

// The run needs the interrupt entries' stacks above its state records and
// its own stack between the end of the data and the stack's top.
bool runStackFits() {
    return dosStackTop >= pc::nearOffset(__bss_end) + pc::nearOffset(__run_stack_bytes);
}

// The environment's strings lie in their own segment, at most 32 KB, one
// after another, each ended by a NUL and the last followed by an empty one.
int32_t readEnvironmentEntry(uint16_t index, uint32_t from, char* text, uint16_t size) {
    const uint16_t segment = pc::peekWord(pc::programSegment(), environmentPointer);
    if (segment == 0) return -1;
    const auto byteAt = [segment](uint16_t at) {
        return at < environmentLimit ? pc::peekByte(segment, at) : uint8_t{0};
    };
    EnvironmentPlace place = environmentPlace;
    if (place.index > index || (place.index == index && place.from > from)) place = {};
    for (; place.index < index; ++place.index, place.from = 0) {
        if (place.from == 0 && byteAt(place.at) == 0) return -1;
        while (byteAt(place.at) != 0) ++place.at;
        ++place.at;
    }
    if (place.from == 0 && byteAt(place.at) == 0) return -1;
    for (; place.from < from && byteAt(place.at) != 0; ++place.from) ++place.at;
    uint16_t count = 0;
    for (; count < size && byteAt(place.at) != 0; ++count, ++place.at) {
        text[count] = static_cast<char>(byteAt(place.at));
    }
    place.from += count;
    environmentPlace = place;
    return count;
}

// A busy loop of 200 times 1000 rounds; the empty asm keeps the compiler
// from removing it.
void pause() {
    for (uint16_t outer = 0; outer < 200; ++outer) {
        for (uint16_t inner = 0; inner < 1000; ++inner) asm volatile("" ::: "memory");
    }
}

}  // namespace platform::machine
