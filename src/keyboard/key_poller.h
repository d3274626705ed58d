// The program's only source of input: at most one key a poll, never waiting
// at the keyboard; one byte of standard input a poll when it is redirected.
#pragma once

#include "keyboard/key_string.h"
#include "platform/keystrokes.h"

// What one keyboard entry means to a poll.
enum class EntryMeaning : uint8_t {
    Key,          // return `key`
    Dropped,      // drop the entry; the poll returns no key
    BreakEntry,   // drop the entry; the poll goes on with the next one
};

struct InterpretedEntry {
    EntryMeaning meaning;
    KeyString key;
};

InterpretedEntry interpretEntry(platform::keystrokes::KeyEntry entry, bool enhancedKeyboard);
bool isAcceptedExtendedKey(uint8_t scanCode);

// What start-up tells key polling about the machine, once, before the
// first poll.
struct KeyboardSettings {
    bool inputRedirected;   // standard input is not the console: read it
    bool enhancedKeyboard;  // the enhanced keystroke functions, E0h and F0h extended
};

class KeyPoller {
public:
    static void configure(KeyboardSettings settings);
    static KeyString poll();

private:
    static KeyString pollStandardInput();
};
