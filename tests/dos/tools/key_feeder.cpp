#include "key_feeder.h"

#include "platform/dos/interrupt_entry.h"
#include "platform/dos/pc.h"
#include "clock_trap.h"
#include "open_tick.h"
#include "tick_sweep.h"

namespace tool::key_feeder {
namespace {

struct ScheduledKey {
    uint16_t tick;
    uint16_t entry;
    bool delivered;
};

constexpr uint8_t clockVector = 0x1C;
constexpr uint8_t maximumKeys = 16;
constexpr uint16_t bios = 0x40;

ScheduledKey keys[maximumKeys];
uint8_t scheduled;
uint8_t delivered;
volatile uint16_t tickCount;
pc::FarPointer previousHandler;

// Appends the entry at the buffer's tail, as the BIOS keyboard handler does;
// false when the buffer is full.
bool putIntoBuffer(uint16_t entry) {
    const uint16_t flags = pc::disableInterrupts();
    const uint16_t start = pc::peekWord(bios, 0x80);
    const uint16_t end = pc::peekWord(bios, 0x82);
    const uint16_t head = pc::peekWord(bios, 0x1A);
    const uint16_t tail = pc::peekWord(bios, 0x1C);
    auto next = static_cast<uint16_t>(tail + 2);
    if (next >= end) {
        next = start;
    }
    const bool room = next != head;
    if (room) {
        pc::pokeWord(bios, tail, entry);
        pc::pokeWord(bios, 0x1C, next);
    }
    pc::restoreInterruptFlag(flags);
    return room;
}

// In tick order; a key that finds the buffer full waits for the next tick,
// and the keys after it with it.
void deliverDueKeys() {
    for (;;) {
        ScheduledKey* first = nullptr;
        for (uint8_t i = 0; i < scheduled; ++i) {
            if (!keys[i].delivered && (first == nullptr || keys[i].tick < first->tick)) {
                first = &keys[i];
            }
        }
        if (first == nullptr || first->tick > tickCount || !putIntoBuffer(first->entry)) {
            return;
        }
        first->delivered = true;
        ++delivered;
    }
}

void onClockTick() {
    tickCount = static_cast<uint16_t>(tickCount + 1);
    deliverDueKeys();
    pc::Registers r{};
    pc::callHandler(previousHandler, r);
    tick_sweep::onClockTick();
    open_tick::onClockTick();
    clock_trap::onClockTick(tickCount);
}

PC_INTERRUPT_ENTRY(keyFeederClockEntry, onClockTick);

pc::FarPointer ownHandler() {
    return clock_trap::entryCalling(pc::programAddress(keyFeederClockEntry));
}

}  // namespace

bool schedule(uint16_t tick, uint16_t entry) {
    if (scheduled == maximumKeys) {
        return false;
    }
    keys[scheduled++] = {tick, entry, false};
    return true;
}

void install() {
    tickCount = 0;
    deliverDueKeys();
    const uint16_t flags = pc::disableInterrupts();
    previousHandler = pc::readVector(clockVector);
    pc::writeVector(clockVector, ownHandler());
    pc::restoreInterruptFlag(flags);
}

bool uninstall() {
    const uint16_t flags = pc::disableInterrupts();
    const pc::FarPointer found = pc::readVector(clockVector);
    const pc::FarPointer own = ownHandler();
    const bool ours = found.offset == own.offset && found.segment == own.segment;
    if (ours) {
        pc::writeVector(clockVector, previousHandler);
    }
    pc::restoreInterruptFlag(flags);
    return ours;
}

uint16_t ticks() { return tickCount; }
uint8_t keysScheduled() { return scheduled; }
uint8_t keysDelivered() { return delivered; }

}  // namespace tool::key_feeder
