// LAUNCH [/K:tick,entry]... [/M:paragraphs] [/E:error[,answers]] [/S:lead,steps] [/O] [/D:tick] [/N] [/V] PROGRAM [ARGUMENTS]
//
// Runs PROGRAM as a child (INT 21h function 4B00h) and ends with its exit
// code (function 4Dh), or 254 when the launcher itself fails.
//   /K:tick,entry  puts the key entry (hex: scan code, then character, as
//                  the BIOS stores it) into the keyboard buffer once `tick`
//                  clock ticks (decimal) have passed; 0 is before the start
//   /M:paragraphs  leaves only a free block of this many paragraphs (hex)
//                  for the child's environment and program
//   /E:error[,answers]
//                  answers the child's first read of standard input (R) or
//                  write to standard output (W) with a critical error of a
//                  character device (C) or a disk (D), its code in hex:
//                  /E:WC0A is a write fault on a character device; answers
//                  are the bits of AH that offer Fail (08), Retry (10) and
//                  Ignore (20), in hex, all (38) when not given: /E:WC0A,30
//                  is one of a device that cannot fail a call
//   /S:lead,steps  while the child holds INT 08h, returns from each clock
//                  tick `lead` rounds of a fixed wait before the next timer
//                  interrupt and 0 to steps-1 instructions later, one more
//                  on each tick (decimal; see tick_sweep.h)
//   /O             while the child holds INT 08h, each clock tick
//                  acknowledges the interrupt, enables interrupts and waits
//                  on the launcher's stack for the next timer interrupt
//                  to be requested (open_tick.h)
//   /D:tick        divides by zero in the first clock tick, at or after
//                  this one (decimal), in which the child holds INT 08h
//                  (clock_trap.h)
//   /N             the child's DOS calls run on a stack of their own with
//                  interrupts enabled, as DOS's do (dos_hook.h)
//   /V             writes the vector table to VECTORS.BEF just before the
//                  child starts and to VECTORS.AFT just after it ended
// LAUNCH.TXT gets one line of what happened, for example
//   exit=00 type=00 ticks=21 keys=1/1 child=0A3C block=1000 int24=none forbidden=none clock=kept
// type is the termination type of function 4Dh, ticks the clock ticks from
// the start of the child to its end, child its program segment and block
// the paragraphs of its program block; int24 is none, raised, or
// returned-N when the INT 24h handler came back to DOS with action N, or
// past-dos when it went back to the child past DOS;
// forbidden is none, or the first INT 21h function the handler called that
// DOS does not allow inside INT 24h, as 4Ch;
// clock=lost when INT 1Ch no longer held the launcher's handler at the end.
// With /S, " rounds=R swept=N early=E before-request=S" follows: the rounds
// counted to the next timer interrupt, the steps made, the ticks that came
// too late for their step, and the last step that returned before the next
// timer interrupt was requested (65535 when none). With /O, " held=H
// missed=M" follows: the clock ticks that saw the next timer interrupt held
// pending, and those whose wait for it ran out. With /N, " dosstack=B": the
// most bytes of the DOS calls' stack in use at once.
#include <cstdint>

#include "clock_trap.h"
#include "command_line.h"
#include "dos_calls.h"
#include "dos_hook.h"
#include "key_feeder.h"
#include "platform/dos/pc.h"
#include "platform/dos/runtime/image.h"
#include "open_tick.h"
#include "text_line.h"
#include "tick_sweep.h"
#include "timer_watch.h"

namespace {

constexpr uint8_t launcherFailed = 254;

struct [[gnu::packed]] ExecParameters {
    uint16_t environment;  // 0: a copy of the launcher's
    pc::FarPointer commandTail;
    pc::FarPointer firstFcb;
    pc::FarPointer secondFcb;
};

struct Options {
    bool saveVectors = false;
    bool restrictMemory = false;
    uint16_t freeParagraphs = 0;
    bool raiseError = false;
    bool dosOnOwnStack = false;
    tool::dos_hook::CriticalError error{};
    char program[80];
    tool::CommandLine::CommandTail commandTail;
};

Options options;
ExecParameters exec;

[[noreturn]] void fail(const char* why) {
    tool::writeText("LAUNCH: ");
    tool::writeText(why);
    tool::writeText("\r\n");
    tool::exitProcess(launcherFailed);
}

bool parseKey(const char* text) {
    uint16_t tick = 0;
    uint16_t entry = 0;
    const char* end = text;
    return tool::parseDecimal(text, tick, end) && *end == ',' && tool::parseHex(end + 1, entry, end) &&
           *end == '\0' && tool::key_feeder::schedule(tick, entry);
}

bool parseSweep(const char* text) {
    uint16_t lead = 0;
    uint16_t steps = 0;
    const char* end = text;
    if (!tool::parseDecimal(text, lead, end) || *end != ',' || !tool::parseDecimal(end + 1, steps, end) ||
        *end != '\0' || steps == 0) {
        return false;
    }
    tool::tick_sweep::configure(lead, steps);
    return true;
}

bool parseError(const char* text, tool::dos_hook::CriticalError& error) {
    if ((text[0] != 'R' && text[0] != 'W') || (text[1] != 'C' && text[1] != 'D')) {
        return false;
    }
    uint16_t code = 0;
    const char* end = text;
    if (!tool::parseHex(text + 2, code, end) || code > 0xFF) {
        return false;
    }
    namespace answer = tool::dos_hook::answer;
    uint16_t answers = answer::all;
    if (*end == ',' && (!tool::parseHex(end + 1, answers, end) || (answers & ~answer::all) != 0)) {
        return false;
    }
    if (*end != '\0') {
        return false;
    }
    error = {text[0] == 'W', text[1] == 'C', static_cast<uint8_t>(code), static_cast<uint8_t>(answers)};
    return true;
}

void parseCommandLine() {
    tool::CommandLine line;
    while (line.next()) {
        const char* value = nullptr;
        const char* word = line.word();
        if (tool::hasPrefix(word, "/K:", value)) {
            if (!parseKey(value)) {
                fail("bad /K option");
            }
        } else if (tool::hasPrefix(word, "/M:", value)) {
            const char* end = value;
            if (!tool::parseHex(value, options.freeParagraphs, end) || *end != '\0') {
                fail("bad /M option");
            }
            options.restrictMemory = true;
        } else if (tool::hasPrefix(word, "/E:", value)) {
            if (!parseError(value, options.error)) {
                fail("bad /E option");
            }
            options.raiseError = true;
        } else if (tool::hasPrefix(word, "/S:", value)) {
            if (!parseSweep(value)) {
                fail("bad /S option");
            }
        } else if (tool::hasPrefix(word, "/D:", value)) {
            uint16_t tick = 0;
            const char* end = value;
            if (!tool::parseDecimal(value, tick, end) || *end != '\0') {
                fail("bad /D option");
            }
            tool::clock_trap::configure(tick);
        } else if (tool::hasPrefix(word, "/N", value) && *value == '\0') {
            options.dosOnOwnStack = true;
        } else if (tool::hasPrefix(word, "/O", value) && *value == '\0') {
            tool::open_tick::configure();
        } else if (tool::hasPrefix(word, "/V", value) && *value == '\0') {
            options.saveVectors = true;
        } else if (word[0] == '/') {
            fail("unknown option");
        } else {
            uint8_t length = 0;
            for (; word[length] != '\0' && length < sizeof options.program - 1; ++length) {
                options.program[length] = word[length];
            }
            options.program[length] = '\0';
            options.commandTail = line.restAsCommandTail();
            return;
        }
    }
    fail("no program given");
}

// The launcher keeps 64 KB, its whole segment, and gives the rest back.
void shrinkOwnBlock() {
    auto r = pc::registersWith(0x4A00);
    r.es = pc::programSegment();
    r.bx = 0x1000;
    if (!tool::callDos(r)) {
        fail("cannot shrink its memory block");
    }
}

// Takes memory until the largest free block has the requested size.
void restrictMemory(uint16_t paragraphs) {
    auto probe = pc::registersWith(0x4800);
    probe.bx = 0xFFFF;
    tool::callDos(probe);
    const uint16_t largest = probe.bx;
    if (largest <= paragraphs + 1) {
        return;
    }
    auto take = pc::registersWith(0x4800);
    take.bx = static_cast<uint16_t>(largest - paragraphs - 1);
    if (!tool::callDos(take)) {
        fail("cannot take memory");
    }
}

void saveVectorTable(const char* name) {
    const int32_t file = tool::createFile(name);
    if (file < 0) {
        fail("cannot create a vector file");
    }
    const bool written = tool::writeFarBytes(static_cast<uint16_t>(file), 0, 0, 1024);
    tool::closeFile(static_cast<uint16_t>(file));
    if (!written) {
        fail("cannot write a vector file");
    }
}

struct ChildResult {
    bool started;
    uint16_t dosError;
    uint8_t exitCode;
    uint8_t terminationType;
};

ChildResult runChild() {
    const uint16_t segment = pc::programSegment();
    exec.environment = 0;
    exec.commandTail = {pc::nearOffset(options.commandTail.bytes), segment};
    exec.firstFcb = {0x5C, segment};
    exec.secondFcb = {0x6C, segment};
    auto r = pc::registersWith(0x4B00);
    r.dx = pc::nearOffset(options.program);
    r.bx = pc::nearOffset(&exec);
    if (!tool::callDos(r)) {
        return {false, r.ax, 0, 0};
    }
    auto status = pc::registersWith(0x4D00);
    tool::callDos(status);
    return {true, 0, static_cast<uint8_t>(status.ax & 0xFF), static_cast<uint8_t>(status.ax >> 8)};
}

void writeReport(const ChildResult& child, const tool::dos_hook::Findings& found, bool clockKept) {
    tool::TextLine line;
    if (!child.started) {
        line.text("exec-failed=").hex(child.dosError, 2);
    } else {
        line.text("exit=").hex(child.exitCode, 2).text(" type=").hex(child.terminationType, 2);
    }
    line.text(" ticks=").decimal(tool::key_feeder::ticks());
    line.text(" keys=").decimal(tool::key_feeder::keysDelivered()).text("/").decimal(
        tool::key_feeder::keysScheduled());
    line.text(" child=").hex(found.childSegment, 4).text(" block=").hex(found.childParagraphs, 4);
    line.text(" int24=");
    if (found.handlerReturned) {
        line.text("returned-").hex(found.handlerAction, 2);
    } else if (found.handlerLeftPastDos) {
        line.text("past-dos");
    } else {
        line.text(found.errorRaised ? "raised" : "none");
    }
    line.text(" forbidden=");
    if (found.forbiddenCalled) {
        line.hex(found.forbiddenFunction, 2).text("h");
    } else {
        line.text("none");
    }
    line.text(clockKept ? " clock=kept" : " clock=lost");
    if (tool::tick_sweep::configured()) {
        const tool::tick_sweep::Findings sweep = tool::tick_sweep::findings();
        line.text(" rounds=").decimal(sweep.roundsToRequest).text(" swept=").decimal(sweep.swept);
        line.text(" early=").decimal(sweep.early).text(" before-request=").decimal(sweep.lastStepBeforeRequest);
    }
    if (options.dosOnOwnStack) {
        line.text(" dosstack=").decimal(tool::dos_hook::dosStackUsed());
    }
    if (tool::open_tick::configured()) {
        const tool::open_tick::Findings open = tool::open_tick::findings();
        line.text(" held=").decimal(open.held).text(" missed=").decimal(open.missed);
    }
    line.text("\r\n");

    const int32_t file = tool::createFile("LAUNCH.TXT");
    if (file < 0 || !tool::writeFile(static_cast<uint16_t>(file), line.data(), line.length())) {
        fail("cannot write LAUNCH.TXT");
    }
    tool::closeFile(static_cast<uint16_t>(file));
}

}  // namespace

extern "C" void dosMain() {
    parseCommandLine();
    shrinkOwnBlock();
    if (options.restrictMemory) {
        restrictMemory(options.freeParagraphs);
    }

    tool::dos_hook::install();
    if (options.raiseError) {
        tool::dos_hook::arm(options.error);
    }
    if (options.dosOnOwnStack) {
        tool::dos_hook::runDosOnOwnStack();
    }
    tool::timer_watch::recordBiosHandler();
    tool::key_feeder::install();
    if (options.saveVectors) {
        saveVectorTable("VECTORS.BEF");
    }
    const ChildResult child = runChild();
    if (options.saveVectors) {
        saveVectorTable("VECTORS.AFT");
    }
    const bool clockKept = tool::key_feeder::uninstall();
    tool::dos_hook::uninstall();

    writeReport(child, tool::dos_hook::findings(), clockKept);
    tool::exitProcess(child.started ? child.exitCode : launcherFailed);
}
