// A key as the notice program sees it: no key, one character code, or 00h
// followed by the scan code of an extended key.
#pragma once

#include <cstdint>

struct KeyString {
    uint8_t length = 0;
    uint8_t bytes[2] = {0, 0};

    static constexpr KeyString character(uint8_t code) { return {1, {code, 0}}; }
    static constexpr KeyString extended(uint8_t scanCode) { return {2, {0, scanCode}}; }

    // Same length and the same bytes; no case folding.
    friend constexpr bool operator==(const KeyString& a, const KeyString& b) {
        if (a.length != b.length) return false;
        for (uint8_t i = 0; i < a.length; ++i) {
            if (a.bytes[i] != b.bytes[i]) return false;
        }
        return true;
    }
};
