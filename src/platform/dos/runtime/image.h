// The program's image in its segment, as com.ld lays it out, and what the
// start-up code found. Addresses are offsets in the program segment.
#pragma once

#include <cstdint>

extern "C" {
// The entry of every program built with this runtime; called once the data
// is cleared. A program that returns ends with exit code 0.
void dosMain();

// Where the data ends: the cleared state records, then the interrupt
// entries' stacks.
extern char __bss_end[];
// The notice program's own code.
extern char __notice_code_start[];
extern char __notice_code_end[];
// Absolute symbols: their address is their value.
extern char __run_stack_bytes[];
extern char __block_end[];

// The top of the stack, as the start-up code set it.
extern uint16_t dosStackTop;
}
