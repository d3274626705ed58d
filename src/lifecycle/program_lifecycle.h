// The process from its first instruction to its exit: start-up, the three
// endings and the common termination that puts the machine back.
#pragma once

#include <cstdint>

#include "lifecycle/error_code.h"
#include "platform/machine.h"

class ProgramLifecycle {
public:
    // The process entry. Ends in NoticeProgram::run or in a start-up failure.
    [[noreturn]] static void startUp();
    // Every step of start-up before the notice program runs.
    static void setUpProcess();

    [[noreturn]] static void endProgram();
    [[noreturn]] static void endOfModule();
    // Writes the fixed-form report for `code` and ends the process with a
    // non-zero status: the run-time error's number, or 1 for a start-up failure.
    [[noreturn]] static void fatalError(ErrorCode code);

    // Records the place in the notice program from which it is about to call
    // a service; a report names the last such place on a machine that cannot
    // tell it from the code itself.
    static void noteCallSite(uint16_t offset);

    static bool inputRedirected();
    static bool enhancedKeyboard();

private:
    [[noreturn]] static void terminate(uint8_t exitCode);
    [[noreturn]] static void lowLevelFailure(ErrorCode code);
    static void writeReport(ErrorCode code);
    static void showClosingPrompt();
    static void readNo87Setting(bool& softwareFloatingPoint);
    static void onEarlyTrap(const platform::machine::TrapEvent& event);
    static void onRuntimeTrap(const platform::machine::TrapEvent& event);
    static ErrorCode criticalErrorCode(const platform::machine::TrapEvent& event);
};
