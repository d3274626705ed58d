// Shared set-ups for runs on the simulated PC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/simulated_pc.h"

namespace fixtures {

// Keyboard entries: scan code in the high byte, character in the low byte.
inline constexpr uint16_t enterKey = 0x1C0D;
inline constexpr uint16_t spaceKey = 0x3920;
inline constexpr uint16_t letterX = 0x2D78;
inline constexpr uint16_t ctrlC = 0x2E03;
inline constexpr uint16_t ctrlBreak = 0x0000;
inline constexpr uint16_t f1Key = 0x3B00;
inline constexpr uint16_t altEscape = 0x0100;

inline constexpr uint16_t divisor600 = 1988, divisor500 = 2386, divisor700 = 1704;

// The console on both handles, an 80 × 25 VGA colour text screen with the
// cursor at (row, column), counted from 1.
inline sim::Config console(uint8_t row = 10, uint8_t column = 1) {
    sim::Config config;
    config.cursorRow = static_cast<uint8_t>(row - 1);
    config.cursorColumn = static_cast<uint8_t>(column - 1);
    return config;
}

inline sim::Config redirectedOutput(sim::Config config) {
    config.stdoutDevice = 0x0000;  // a file
    return config;
}

inline sim::Config withInput(sim::Config config, std::vector<uint8_t> bytes) {
    config.stdinDevice = 0x0000;
    config.standardInput = std::move(bytes);
    return config;
}

// The virtual time of the given player tick in a run whose first call to
// the player comes before the first timer interrupt.
inline uint64_t timeOfTick(const sim::Config& config, uint64_t tick) {
    return config.firstInterrupt + (tick - 1) * sim::playerTickPeriods;
}

inline std::string boxLine(int line) {
    const std::string edge(28, '\xC4');
    switch (line) {
    case 0: return "  \xDA" + edge + "\xBF";
    case 1: return "  \xB3  \x10 OPERATION COMPLETED \x11   \xB3";
    case 2: return "  \xB3 Press any key to continue  \xB3";
    default: return "  \xC0" + edge + "\xD9";
    }
}

inline const std::string makerLine = " Copyright (C) 2026 PLIX project.";

inline std::string redirectedBox() {
    std::string text;
    for (int line = 0; line < 4; ++line) text += boxLine(line) + "\r\n";
    return text;
}

}  // namespace fixtures
