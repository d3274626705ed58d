// Keys put into the BIOS keyboard buffer at chosen clock ticks, counted by
// a handler on INT 1Ch from the moment it is installed. Keys due at tick 0
// are in the buffer when install returns. The handler ends with the tick
// sweep's late return or the open tick's wait, when one is configured, and
// is entered through the clock trap's entry.
#pragma once

#include <cstdint>

namespace tool::key_feeder {

// A key entry as the BIOS stores it: low byte the character, high byte the
// scan code.
bool schedule(uint16_t tick, uint16_t entry);

void install();
// Gives INT 1Ch back; false when the vector no longer held the feeder's
// handler (then it is left as found).
bool uninstall();

uint16_t ticks();
uint8_t keysScheduled();
uint8_t keysDelivered();

}  // namespace tool::key_feeder
