// Start-up, the endings and the reports; after every ending the machine is
// as it was before the run.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim_fixtures.h"

using namespace fixtures;
using platform::machine::TrapEvent;
using platform::machine::TrapKind;

namespace {

void expectPutBack(const sim::Machine& pc) {
    EXPECT_EQ(pc.vectors(), pc.startVectors());
    EXPECT_EQ(pc.breakChecking(), pc.config().breakChecking);
    EXPECT_FALSE(pc.speakerOn());
    EXPECT_FALSE(pc.timerHooked());
    EXPECT_FALSE(pc.queueBlockHeld());
    EXPECT_TRUE(pc.interruptsEnabled());
    EXPECT_FALSE(pc.timerMasked());
}

// `expected` appear in this order among the events (others may come between).
void expectInOrder(const sim::Machine& pc, const std::vector<std::string>& expected) {
    const auto names = pc.eventNames();
    auto from = names.begin();
    for (const std::string& name : expected) {
        from = std::find(from, names.end(), name);
        ASSERT_NE(from, names.end()) << "missing or out of order: " << name;
        ++from;
    }
}

std::string located(const std::string& message, uint16_t offset) {
    char location[16];
    std::snprintf(location, sizeof location, "1000:%04X", offset);
    return "\r\n" + message + " in module PLIX     at address " + location + "\r\n";
}

const std::string prompt = "\r\nHit any key to return to system\r\n";

TEST(StartUp, FailuresStopItInOrderAndPutBackWhatWasChanged) {
    struct Case {
        const char* name;
        std::function<void(sim::Config&)> set;
        int exitCode;
        std::string output;
    };
    const Case cases[] = {
        {"DOS 1", [](sim::Config& c) { c.dosMajor = 1; }, -1, ""},
        {"DOS 2.0", [](sim::Config& c) { c.dosMajor = 2; c.dosMinor = 0; }, 1,
         "\r\nRequires DOS 2.10 or later"},
        {"DOS 2.01", [](sim::Config& c) { c.dosMajor = 2; c.dosMinor = 1; }, 1,
         "\r\nRequires DOS 2.10 or later"},
        {"no floating point", [](sim::Config& c) { c.floatingPointInstalls = false; c.dosMajor = 2; },
         255, "\r\nrun-time error R6002\r\n- floating point not loaded\r\n"},
        {"early divide error", [](sim::Config& c) { c.divideErrorInProbe = true; }, 255,
         "\r\nrun-time error R6003\r\n- integer divide by 0\r\n"},
        {"no room for the stack", [](sim::Config& c) { c.runStackFits = false; }, 1,
         "\r\nOut of memory"},
        {"no queue block", [](sim::Config& c) { c.allocationErrors = {8, 8}; }, 7,
         located("Out of memory", 0) + prompt},
        {"arena destroyed", [](sim::Config& c) { c.allocationErrors = {7}; }, 1,
         "\r\nDOS memory-arena error"},
        {"other refusal", [](sim::Config& c) { c.allocationErrors = {9}; }, 1,
         "\r\nFar heap corrupt"},
    };
    for (const Case& c : cases) {
        sim::Config config = console();
        config.keys = {{sim::clockRate, enterKey}};
        c.set(config);
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), c.exitCode) << c.name;
        EXPECT_EQ(pc.standardOutput(), c.output) << c.name;
        EXPECT_EQ(pc.stores().size(), 0u) << c.name;
        expectPutBack(pc);
    }
}

TEST(StartUp, AMemoryShortfallComesInItsTurnAmongTheChecks) {
    struct Case {
        const char* name;
        std::function<void(sim::Config&)> set;
        std::string output;
    };
    const Case cases[] = {
        {"alone", [](sim::Config&) {}, "\r\nOut of memory"},
        {"DOS 2.0 is checked first", [](sim::Config& c) { c.dosMajor = 2; c.dosMinor = 0; },
         "\r\nRequires DOS 2.10 or later"},
        {"the NO87 text is written first", [](sim::Config& c) { c.environment = {"NO87=own text"}; },
         "own text\r\n\r\nOut of memory"},
    };
    for (const Case& c : cases) {
        sim::Config config = console();
        config.runStackFits = false;
        c.set(config);
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), 1) << c.name;
        EXPECT_EQ(pc.standardOutput(), c.output) << c.name;
        expectPutBack(pc);
    }
    // After the screen is recorded and before the redirection flags and
    // break checking, which it leaves alone.
    sim::Config config = console();
    config.runStackFits = false;
    sim::Machine pc(config);
    pc.run();
    expectInOrder(pc, {"install runtime traps", "set up console", "select page 0",
                       "restore console", "exit 1"});
    EXPECT_FALSE(pc.happened("break checking off"));
}

TEST(StartUp, OneRefusalForWantOfMemoryIsRetried) {
    sim::Config config = console();
    config.allocationErrors = {8, 0};
    config.keys = {{0, enterKey}};
    sim::Machine pc(config);
    EXPECT_EQ(pc.run(), 0);
    EXPECT_EQ(pc.standardOutput(), "");
    EXPECT_EQ(pc.notesHeard().size(), 1u);
}

TEST(StartUp, RunsItsStepsInOrderAndGivesTheTimerItsNormalRate) {
    sim::Config config = console();
    config.timerReloadAtStart = 0x1000;
    config.keys = {{0, spaceKey}};
    sim::Machine pc(config);
    EXPECT_EQ(pc.run(), 0);
    expectInOrder(pc, {"shrink program block", "install early divide trap",
                       "install floating point", "install runtime traps", "enable IRQ 2",
                       "set up console", "select page 0", "break checking off",
                       "allocate 0", "reset floating point", "unhook timer",
                       "timer reload 65536", "cursor shape 39,7"});
    EXPECT_EQ(pc.timerReload(), 65536u);
}

TEST(StartUp, No87SelectsSoftwareFloatingPointAndShowsItsTextFirst) {
    struct Case {
        std::vector<std::string> environment;
        std::string firstLine;
        bool software;
    };
    const Case cases[] = {
        {{"PATH=C:\\", "NO87=Using software"}, "Using software\r\n", true},
        {{"NO87=   spaced  out"}, "spaced  out\r\n", true},
        {{"NO87="}, "", true},
        {{"NO87=    "}, "", true},
        {{"no87=lower case"}, "", false},
        {{"NO87"}, "", false},
        {{"XNO87=x"}, "", false},
        // Longer than the pieces it is read in: blanks past the first
        // piece still skipped, the text written whole.
        {{"NO87=" + std::string(200, ' ') + std::string(600, 'x')}, std::string(600, 'x') + "\r\n", true},
        {{"NO87=" + std::string(256, 'y')}, std::string(256, 'y') + "\r\n", true},
    };
    for (const Case& c : cases) {
        sim::Config config = withInput(redirectedOutput(console()), {});
        config.environment = c.environment;
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), 0);
        EXPECT_EQ(pc.standardOutput(), c.firstLine + redirectedBox()) << c.environment[0].substr(0, 20);
        EXPECT_EQ(pc.happened("install software floating point"), c.software);
        expectPutBack(pc);
    }
}

TEST(Endings, OrdinaryEndingsWriteNothingAndPutEverythingBackInOrder) {
    for (uint16_t key : {spaceKey, enterKey}) {
        sim::Config config = console();
        config.keys = {{timeOfTick(config, 100), key}};
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), 0);
        EXPECT_EQ(pc.standardOutput(), "");
        expectInOrder(pc, {"speaker off", "unhook timer", "timer reload 65536", "release 0",
                           "select page 0", "cursor shape 6,7", "restore console",
                           "break checking on", "restore runtime traps", "remove floating point",
                           "restore DOS divide trap", "exit 0"});
        expectPutBack(pc);
    }
}

struct TrapCase {
    const char* name;
    TrapEvent event;
    std::string message;
    int exitCode;
};

TEST(FatalReports, TrapsBecomeRunTimeErrorsLocatedAtTheCallThatFailed) {
    const TrapCase cases[] = {
        {"divide error", {TrapKind::DivideError, false, 0, false}, "Division by zero", 11},
        {"overflow in a service", {TrapKind::Overflow, false, 0, false}, "Illegal function call", 5},
        {"overflow in the notice", {TrapKind::Overflow, true, 0, false}, "Overflow", 6},
        {"invalid operation", {TrapKind::FloatingInvalid, false, 0, false}, "Overflow", 6},
        {"floating overflow", {TrapKind::FloatingOverflow, false, 0, false}, "Overflow", 6},
        {"zero divide", {TrapKind::FloatingZeroDivide, false, 0, false}, "Division by zero", 11},
        {"denormal", {TrapKind::FloatingDenormal, false, 0, false}, "Illegal function call", 5},
    };
    for (const TrapCase& c : cases) {
        sim::Config config = redirectedOutput(console());
        config.trapOnFirstPoll = c.event;
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), c.exitCode) << c.name;
        EXPECT_EQ(pc.standardOutput(), redirectedBox() + located(c.message, 0x0057)) << c.name;
        expectPutBack(pc);
    }
}

TEST(FatalReports, CriticalErrorsOnRedirectedInputMapToTheirRunTimeErrors) {
    struct Case {
        uint8_t deviceError;
        bool onDisk;
        uint8_t dosMajor;
        uint16_t extendedError;
        std::string message;
        int exitCode;
    };
    const Case cases[] = {
        {0x00, true, 5, 0, "Permission denied", 70},
        {0x0C, false, 3, 0x20, "Permission denied", 70},
        {0x0C, false, 3, 0x21, "Permission denied", 70},
        {0x0C, false, 2, 0x20, "Device I/O error", 57},
        {0x01, false, 5, 0, "Device unavailable", 68},
        {0x09, false, 5, 0, "Out of paper", 27},
        {0x0A, false, 5, 0, "Device fault", 25},
        {0x02, true, 5, 0, "Disk not ready", 71},
        {0x02, false, 5, 0, "Device timeout", 24},
        {0x07, true, 5, 0, "Disk-media error", 72},
        {0x07, false, 5, 0, "Device I/O error", 57},
        {0x0C, false, 5, 0, "Device I/O error", 57},
    };
    for (const Case& c : cases) {
        sim::Config config = redirectedOutput(withInput(console(), {'x'}));
        config.dosMajor = c.dosMajor;
        config.dosMinor = 11;
        config.extendedError = c.extendedError;
        config.criticalErrorOnRead = TrapEvent{TrapKind::CriticalError, false, c.deviceError, c.onDisk};
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), c.exitCode) << c.message;
        EXPECT_EQ(pc.standardOutput(), redirectedBox() + located(c.message, 0x0057))
            << std::hex << int(c.deviceError);
        EXPECT_EQ(pc.happened("reset disks"), c.deviceError == 0x00);
        expectPutBack(pc);
    }
}

TEST(FatalReports, ACriticalErrorWritingARedirectedLineNamesThatLine) {
    sim::Config config = withInput(redirectedOutput(console()), {});
    config.criticalErrorOnWrite = TrapEvent{TrapKind::CriticalError, false, 0x0A, false};
    sim::Machine pc(config);
    EXPECT_EQ(pc.run(), 25);
    // The failed byte is lost; the report follows on the same output.
    EXPECT_EQ(pc.standardOutput(), located("Device fault", 0x0027));
}

TEST(FatalReports, TheClosingPromptComesOnlyWithTheConsoleOnBothHandles) {
    struct Case {
        bool inputRedirected, outputRedirected;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        sim::Config config = console();
        if (c.inputRedirected) {
            config = withInput(config, {});
            config.standardInputFails = true;
        } else {
            config.trapOnFirstPoll = TrapEvent{TrapKind::DivideError, false, 0, false};
        }
        if (c.outputRedirected) config = redirectedOutput(config);
        // One key during the pause, which is thrown away, and one after it.
        config.keys = {{sim::clockRate / 10, letterX}, {sim::clockRate, enterKey}};
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), c.inputRedirected ? 57 : 11);
        const std::string message = c.inputRedirected ? "Device I/O error" : "Division by zero";
        const std::string box = c.outputRedirected ? redirectedBox() : "";
        const bool prompted = !c.inputRedirected && !c.outputRedirected;
        EXPECT_EQ(pc.standardOutput(), box + located(message, 0x0057) + (prompted ? prompt : ""));
        EXPECT_EQ(pc.happened("flush keyboard and await key"), prompted);
        if (prompted) {
            EXPECT_GE(pc.now(), sim::clockRate) << "the key after the pause ends the prompt";
            EXPECT_EQ(pc.keysWaiting(), 0u);
            // Report line, a blank line, the prompt, then the cursor below it.
            EXPECT_EQ(pc.cursorPosition(), std::make_pair(uint8_t{18}, uint8_t{1}));
        }
        expectPutBack(pc);
    }
}

TEST(FatalReports, ARefusalToTakeTheQueueBlockBackIsReportedAndTheEndingFinishes) {
    struct Case {
        uint16_t dosError;
        std::string output;
        int exitCode;
    };
    const Case cases[] = {
        {8, located("Out of memory", 0x00B2) + prompt, 7},
        {7, "\r\nDOS memory-arena error", 1},
        {9, "\r\nFar heap corrupt", 1},
    };
    for (const Case& c : cases) {
        sim::Config config = console();
        config.releaseError = c.dosError;
        config.keys = {{0, enterKey}, {sim::clockRate, enterKey}};
        sim::Machine pc(config);
        EXPECT_EQ(pc.run(), c.exitCode) << c.dosError;
        EXPECT_EQ(pc.standardOutput(), c.output);
        EXPECT_EQ(pc.vectors(), pc.startVectors());
        EXPECT_FALSE(pc.speakerOn());
        EXPECT_FALSE(pc.cursorHidden());
        const auto names = pc.eventNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "release " + std::to_string(c.dosError)), 1);
    }
}

}  // namespace
