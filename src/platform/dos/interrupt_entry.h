// Interrupt entries written in C++. PC_INTERRUPT_ENTRY(entry, handler)
// defines `extern "C" void entry()`, an address to put in a vector: it saves
// every register (32-bit, and the segment registers), sets DS = ES = SS = the
// program segment on a stack of its own, calls `void handler()` and returns
// with IRET, with the registers as they were.
//
// The entry's stack is taken only when the entry is not already running: an
// entry reached again from its own handler stays on the stack in use, which
// is then its own. Interrupts stay as the processor left them (disabled for
// a hardware interrupt or a trap); a handler may enable them.
//
// PC_INTERRUPT_ENTRY_WITH_FRAME(entry, handler) calls
// `void handler(pc::InterruptFrame&)` instead, for handlers that read or
// change the interrupted registers, or look at where the interrupt came from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// The registers an entry saved, in the order they lie on its stack. What the
// handler writes here is what the interrupted code gets back, and the entry
// returns with IRET through the frame at returnFrameSegment:returnFrameOffset.
struct InterruptFrame {
    uint16_t gs, fs, es, ds;
    uint32_t edi, esi, ebp, espAtSave, ebx, edx, ecx, eax;
    // Where the processor's IRET frame (IP, CS, FLAGS) lies: the interrupted
    // ESP, of which only the low half counts, and SS.
    uint32_t returnFrameOffset;
    uint16_t returnFrameSegment;
};
static_assert(offsetof(InterruptFrame, edi) == 8 && offsetof(InterruptFrame, returnFrameSegment) == 44,
              "the frame follows the entry's pushes");

}  // namespace pc

// Each entry's own stack. A trap handler's report and the whole ending of the
// process run on it, DOS and the video BIOS included.
#define PC_INTERRUPT_STACK_BYTES 2048

#define PC_INTERRUPT_ENTRY_TEXT(text) #text
#define PC_INTERRUPT_ENTRY_VALUE(value) PC_INTERRUPT_ENTRY_TEXT(value)
#define PC_INTERRUPT_ENTRY_NAME(entry, suffix) PC_INTERRUPT_ENTRY_TEXT(entry##suffix)

// The assembly part of an entry. The depth counter, the interrupted SS:ESP
// and the entry's stack are the entry's own; the stack lies with the other
// entries' stacks above the program's cleared data (com.ld). The frame
// records where the IRET frame lies: on the interrupted stack, or just above
// the saved registers when the entry stayed on the stack in use; the entry
// returns through the IRET frame the record names when the handler is done,
// so a handler that moves the record returns through another. Both stack
// switches load SS and ESP in one instruction, so that not even a
// non-maskable interrupt finds a half-switched stack. Interrupts are disabled again as
// soon as the handler returns: a handler that enabled them and acknowledged
// its interrupt could otherwise be entered again between the depth coming
// back to 0 and the switch back, and take the interrupted stack's record
// for its own.
#define PC_INTERRUPT_ENTRY_CODE(entry)                                          \
    asm(".pushsection .stacks, \"aw\", @nobits\n"                                \
        ".balign 16\n"                                                          \
        PC_INTERRUPT_ENTRY_NAME(entry, Stack) ":\n"                             \
        ".skip " PC_INTERRUPT_ENTRY_VALUE(PC_INTERRUPT_STACK_BYTES) "\n"        \
        PC_INTERRUPT_ENTRY_NAME(entry, StackTop) ":\n"                          \
        ".popsection\n"                                                         \
        ".pushsection .bss\n"                                                   \
        ".balign 2\n"                                                           \
        PC_INTERRUPT_ENTRY_NAME(entry, Interrupted) ":\n"                       \
        ".skip 6\n"                                                             \
        PC_INTERRUPT_ENTRY_NAME(entry, Depth) ":\n"                             \
        ".skip 1\n"                                                             \
        ".popsection\n"                                                         \
        ".pushsection .data\n"                                                  \
        ".balign 2\n"                                                           \
        PC_INTERRUPT_ENTRY_NAME(entry, Own) ":\n"                               \
        ".long " PC_INTERRUPT_ENTRY_NAME(entry, StackTop) "\n"                  \
        ".word 0\n"                                                             \
        ".popsection\n"                                                         \
        ".pushsection .text\n"                                                  \
        ".globl " #entry "\n"                                                   \
        #entry ":\n"                                                            \
        "cmpb $0, %cs:" PC_INTERRUPT_ENTRY_NAME(entry, Depth) "\n"              \
        "jne 1f\n"                                                              \
        "movl %esp, %cs:" PC_INTERRUPT_ENTRY_NAME(entry, Interrupted) "\n"      \
        "movw %ss, %cs:" PC_INTERRUPT_ENTRY_NAME(entry, Interrupted) "+4\n"     \
        "movw %cs, %cs:" PC_INTERRUPT_ENTRY_NAME(entry, Own) "+4\n"             \
        "lssl %cs:" PC_INTERRUPT_ENTRY_NAME(entry, Own) ", %esp\n"              \
        "pushw %cs:" PC_INTERRUPT_ENTRY_NAME(entry, Interrupted) "+4\n"         \
        "pushl %cs:" PC_INTERRUPT_ENTRY_NAME(entry, Interrupted) "\n"           \
        "jmp 2f\n"                                                              \
        "1:\n"                                                                  \
        "pushw %ss\n"                                                           \
        "pushl %esp\n"                                                          \
        "addl $2, (%esp)\n"                                                     \
        "2:\n"                                                                  \
        "incb %cs:" PC_INTERRUPT_ENTRY_NAME(entry, Depth) "\n"                  \
        "pushal\n"                                                              \
        "pushw %ds\n"                                                           \
        "pushw %es\n"                                                           \
        "pushw %fs\n"                                                           \
        "pushw %gs\n"                                                           \
        "movw %cs, %ax\n"                                                       \
        "movw %ax, %ds\n"                                                       \
        "movw %ax, %es\n"                                                       \
        "cld\n"                                                                 \
        "movl %esp, %eax\n"                                                     \
        "pushl %eax\n"                                                          \
        "calll " PC_INTERRUPT_ENTRY_NAME(entry, Body) "\n"                      \
        "cli\n"                                                                 \
        "addl $4, %esp\n"                                                       \
        "popw %gs\n"                                                            \
        "popw %fs\n"                                                            \
        "popw %es\n"                                                            \
        "popw %ds\n"                                                            \
        "popal\n"                                                               \
        "decb %cs:" PC_INTERRUPT_ENTRY_NAME(entry, Depth) "\n"                  \
        "lssl (%esp), %esp\n"                                                   \
        "iretw\n"                                                               \
        ".popsection\n")

#define PC_INTERRUPT_ENTRY(entry, handler)                                                  \
    extern "C" void entry();                                                                \
    extern "C" [[gnu::used]] void entry##Body(pc::InterruptFrame*) { handler(); }           \
    PC_INTERRUPT_ENTRY_CODE(entry)

#define PC_INTERRUPT_ENTRY_WITH_FRAME(entry, handler)                                       \
    extern "C" void entry();                                                                \
    extern "C" [[gnu::used]] void entry##Body(pc::InterruptFrame* frame) { handler(*frame); } \
    PC_INTERRUPT_ENTRY_CODE(entry)
