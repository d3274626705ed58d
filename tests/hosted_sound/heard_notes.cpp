#include "heard_notes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kChimeHz[3] = {600, 500, 700};
constexpr int16_t kQuiet = 200;  // below this a sample is silence

// The chime's pitch whose half-period is nearest, or 0 when none is near.
int pitchOf(double halfPeriod, uint32_t rate) {
    for (int hz : kChimeHz) {
        const double expected = rate / (2.0 * hz);
        if (std::abs(halfPeriod - expected) < 2.0) {
            return hz;
        }
    }
    return 0;
}

}  // namespace

std::vector<HeardNote> heardNotes(const std::vector<int16_t>& samples, uint32_t rate) {
    // The crossings of zero: a square wave changes sign once a half-period.
    std::vector<size_t> crossings;
    int sign = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int s = samples[i] > kQuiet ? 1 : samples[i] < -kQuiet ? -1 : 0;
        if (s != 0 && s != sign) {
            crossings.push_back(i);
            sign = s;
        }
    }
    std::vector<HeardNote> notes;
    const double longest = rate / (2.0 * 500) + 4;
    for (size_t c = 1; c < crossings.size(); ++c) {
        const double half = static_cast<double>(crossings[c] - crossings[c - 1]);
        const int hz = half > longest ? -1 : pitchOf(half, rate);
        if (hz < 0) {
            continue;  // a silence: the next crossing begins a note
        }
        const bool joined = !notes.empty() && notes.back().start + notes.back().length == crossings[c - 1];
        // A half-period across a change of pitch is of neither: it stays
        // with the note it ends.
        if (joined && (notes.back().hz == hz || hz == 0)) {
            notes.back().length = crossings[c] - notes.back().start;
        } else {
            notes.push_back({hz, crossings[c - 1], crossings[c] - crossings[c - 1]});
        }
    }
    // A half-period or two across a change of pitch can read as a third
    // pitch: they belong to the note before.
    std::vector<HeardNote> merged;
    for (const HeardNote& n : notes) {
        const bool joined = !merged.empty() && merged.back().start + merged.back().length == n.start;
        if (joined && static_cast<double>(n.length) < 3 * longest) {
            merged.back().length += n.length;
        } else if (joined && merged.back().hz == n.hz) {
            merged.back().length += n.length;
        } else {
            merged.push_back(n);
        }
    }
    notes = merged;
    // The last half-period of a note ends where its sound ends, not at a
    // crossing: close each note that a silence follows at its last loud sample.
    for (HeardNote& n : notes) {
        size_t end = n.start + n.length;
        while (end < samples.size() && std::abs(samples[end]) > kQuiet) {
            ++end;
        }
        const bool followed = &n != &notes.back() && (&n + 1)->start == n.start + n.length;
        if (!followed) {
            n.length = end - n.start;
        }
    }
    return notes;
}

std::string describe(const std::vector<HeardNote>& notes, uint32_t rate) {
    std::string text;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (i > 0) {
            text += notes[i - 1].start + notes[i - 1].length == notes[i].start ? " " : " | ";
        }
        const double at = 1000.0 * static_cast<double>(notes[i].start) / rate;
        const double ms = 1000.0 * static_cast<double>(notes[i].length) / rate;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d@%.1f+%.1fms", notes[i].hz, at, ms);
        text += buf;
    }
    return text;
}
