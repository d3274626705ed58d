// The operating-system calls the services make. On the PC these are INT 21h
// functions; other hosts provide the same results by their own means.
#pragma once

#include <cstdint>

namespace platform::os {

struct Version {
    uint8_t major;
    uint8_t minor;
};

// Function 30h.
Version version();

// Function 4Ah: hand back what the program does not need; a refusal is ignored.
void shrinkProgramBlock();

// Function 4400h: the device word of handle 0 or 1.
namespace device {
inline constexpr uint16_t consoleInput = 0x01;
inline constexpr uint16_t consoleOutput = 0x02;
inline constexpr uint16_t character = 0x80;
}  // namespace device
uint16_t deviceInformation(uint8_t handle);

// Function 33h, subfunctions 00h and 01h.
bool breakChecking();
void setBreakChecking(bool on);

// Function 06h: one character to standard output (07h sounds the bell).
void writeCharacter(uint8_t character);

// Function 40h on handle 1; failures are ignored.
void writeBytes(const uint8_t* bytes, uint16_t count);

// Function 3Fh on handle 0, one byte.
enum class ReadStatus : uint8_t { Byte, End, Failed };
struct ReadResult {
    ReadStatus status;
    uint8_t byte;
};
ReadResult readStdinByte();

// Function 0Ch with 07h: empty the keyboard buffer, then wait for one key and
// read it without echo.
uint8_t flushAndReadKey();

// Functions 48h and 49h. `error` is 0 on success, else the DOS error code.
namespace error {
inline constexpr uint16_t arenaDestroyed = 7;  // memory control blocks destroyed
inline constexpr uint16_t insufficientMemory = 8;
inline constexpr uint16_t invalidBlock = 9;
}  // namespace error
struct Allocation {
    uint8_t* block;
    uint16_t error;
};
Allocation allocate(uint16_t paragraphs);
uint16_t release(uint8_t* block);

// Functions 0Dh and 59h, used by the critical-error trap.
void resetDisks();
uint16_t extendedError();

// Function 4Ch, and INT 20h for DOS 1.
[[noreturn]] void exitProcess(uint8_t code);
[[noreturn]] void exitWithoutCode();

}  // namespace platform::os
