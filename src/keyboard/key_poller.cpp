#include "keyboard/key_poller.h"

#include "ending/ending.h"
#include "platform/os.h"

namespace {

KeyboardSettings keyboard;

}  // namespace

bool isAcceptedExtendedKey(uint8_t s) {
    return s == 0x03 || s == 0x0F || (s >= 0x10 && s <= 0x19) || (s >= 0x1E && s <= 0x26) ||
           (s >= 0x2C && s <= 0x32) || (s >= 0x3B && s <= 0x44) || (s >= 0x47 && s <= 0x49) ||
           s == 0x4B || s == 0x4D || (s >= 0x4F && s <= 0x53) || (s >= 0x54 && s <= 0x8C);
}

InterpretedEntry interpretEntry(platform::keystrokes::KeyEntry entry, bool enhancedKeyboard) {
    const auto character = static_cast<uint8_t>(entry & 0xFF);
    const auto scanCode = static_cast<uint8_t>(entry >> 8);
    if (entry == 0x0000) return {EntryMeaning::BreakEntry, {}};
    const bool extended =
        character == 0x00 || (enhancedKeyboard && (character == 0xE0 || character == 0xF0));
    if (extended) {
        // The keypad characters 80h, FEh and FFh come as entries whose
        // character reads as extended; their scan code says which one.
        switch (scanCode) {
        case 0xFD: return {EntryMeaning::Key, KeyString::character(0x80)};
        case 0xFE: return {EntryMeaning::Key, KeyString::character(0xFE)};
        case 0xFF: return {EntryMeaning::Key, KeyString::character(0xFF)};
        default: break;
        }
        if (isAcceptedExtendedKey(scanCode)) {
            return {EntryMeaning::Key, KeyString::extended(scanCode)};
        }
        return {EntryMeaning::Dropped, {}};
    }
    if (character == 0xFD) return {EntryMeaning::Dropped, {}};
    return {EntryMeaning::Key, KeyString::character(character)};
}

void KeyPoller::configure(KeyboardSettings settings) { keyboard = settings; }

KeyString KeyPoller::poll() {
    if (keyboard.inputRedirected) return pollStandardInput();
    const bool enhanced = keyboard.enhancedKeyboard;
    while (platform::keystrokes::keystrokeWaiting(enhanced)) {
        const InterpretedEntry interpreted =
            interpretEntry(platform::keystrokes::takeKeystroke(enhanced), enhanced);
        switch (interpreted.meaning) {
        case EntryMeaning::Key: return interpreted.key;
        case EntryMeaning::Dropped: return {};
        case EntryMeaning::BreakEntry: break;
        }
    }
    return {};
}

KeyString KeyPoller::pollStandardInput() {
    const platform::os::ReadResult read = platform::os::readStdinByte();
    switch (read.status) {
    case platform::os::ReadStatus::Byte: return KeyString::character(read.byte);
    case platform::os::ReadStatus::End: ProgramLifecycle::endProgram();
    case platform::os::ReadStatus::Failed: break;
    }
    // A failed read is a device error, never a byte count.
    ProgramLifecycle::fatalError(errors::DeviceIoError);
}
