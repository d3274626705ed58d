// The notes in a recording of the chime: where each begins, how long it
// lasts and its pitch, read from the half-periods of the square wave, and
// the silences between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HeardNote {
    int hz = 0;         // 600, 500 or 700; 0 for a stretch of another pitch
    size_t start = 0;   // sample
    size_t length = 0;  // samples
};

// Notes back to back share a boundary; a silence of more than a few
// milliseconds separates two notes that are not.
std::vector<HeardNote> heardNotes(const std::vector<int16_t>& samples, uint32_t rate);

// "600@0+2719 500@2719+2718 | 700@..." for a failure's message: '|' marks a gap.
std::string describe(const std::vector<HeardNote>& notes, uint32_t rate);
