#include "lifecycle/program_lifecycle.h"

#include "keyboard/key_poller.h"
#include "lifecycle/messages.h"
#include "notice/notice_program.h"
#include "platform/os.h"
#include "platform/machine.h"
#include "screen/text_screen.h"
#include "sound/sound_output.h"

namespace os = platform::os;
namespace machine = platform::machine;
using machine::TrapEvent;
using machine::TrapKind;

namespace {

// What start-up has set up so far, so that every ending puts back exactly that.
struct SetUp {
    bool earlyDivideTrap;
    bool floatingPoint;
    bool runtimeTraps;
    bool console;
    bool breakCheckingSaved;
    bool soundPrepared;
};

struct LifecycleState {
    ErrorCode currentError;
    bool inputRedirected;
    bool enhancedKeyboard;
    bool savedBreakChecking;
    uint8_t dosMajor;
    uint16_t callSite;
    // A report is being written or the process is ending: a critical error
    // then is answered with Ignore rather than reported again.
    bool ending;
    bool resettingDisks;
    SetUp setUp;
};

LifecycleState lifecycle;

constexpr uint8_t modelByteAt = 0xFC;
constexpr uint8_t enhancedKeyboardFlag = 0x10;

bool isRedirected(uint16_t deviceWord) {
    return (deviceWord & os::device::character) == 0 ||
           (deviceWord & (os::device::consoleInput | os::device::consoleOutput)) == 0;
}

void writeText(ErrorCode code) {
    const MessageText message = messageText(code);
    for (uint16_t i = 0; i < message.length; ++i) {
        os::writeCharacter(static_cast<uint8_t>(message.text[i]));
    }
}

void writeLineBreak() {
    TextScreen::markLineBreak();
    os::writeCharacter('\r');
    os::writeCharacter('\n');
}

void writeHex(uint16_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) {
        os::writeCharacter(static_cast<uint8_t>(digits[(value >> shift) & 0xF]));
    }
}

// The status a fatal report ends the process with: a run-time error's
// number (every code below the start-up failures is raised as its number),
// or 1 for a start-up failure. Both ordinary endings give 0 and a low-level
// failure 255.
constexpr uint8_t startUpFailureStatus = 1;

uint8_t exitStatusFor(ErrorCode code) {
    if (code >= errors::FirstStartUpFailure) return startUpFailureStatus;
    return static_cast<uint8_t>(code);
}

bool startsWith(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text != *prefix) return false;
    }
    return true;
}

}  // namespace

namespace ProgramLifecycle {
namespace {

[[noreturn]] void terminate(uint8_t exitCode);
[[noreturn]] void lowLevelFailure(ErrorCode code);
void writeReport(ErrorCode code);
void showClosingPrompt();
void readNo87Setting(bool& softwareFloatingPoint);
void onEarlyTrap(const TrapEvent& event);
void onRuntimeTrap(const TrapEvent& event);
ErrorCode criticalErrorCode(const TrapEvent& event);

}  // namespace

void noteCallSite(uint16_t offset) { lifecycle.callSite = offset; }

void prepareProcess() {
    const os::Version version = os::version();
    if (version.major < 2) os::exitWithoutCode();

    lifecycle = LifecycleState{};
    lifecycle.dosMajor = version.major;
    TextScreen::clearState();
    SoundOutput::clearState();
    NoticeProgram::clearVariables();
    os::shrinkProgramBlock();
    machine::installEarlyDivideTrap(&onEarlyTrap);
    lifecycle.setUp.earlyDivideTrap = true;

    bool softwareFloatingPoint = false;
    readNo87Setting(softwareFloatingPoint);
    if (!machine::installFloatingPoint(softwareFloatingPoint, &onRuntimeTrap)) {
        lowLevelFailure(errors::FloatingPointNotLoaded);
    }
    lifecycle.setUp.floatingPoint = true;

    if (version.major == 2 && version.minor < 10) fatalError(errors::RequiresDos210);

    const machine::Probe probe = machine::probe();
    const bool enhancedModel = probe.modelByte <= modelByteAt || probe.modelByte == 0xFE;
    lifecycle.enhancedKeyboard =
        enhancedModel && (probe.keyboardFlags & enhancedKeyboardFlag) != 0;

    machine::installRuntimeTraps(&onRuntimeTrap);
    lifecycle.setUp.runtimeTraps = true;
}

void prepareConsole() {
    machine::setUpConsole();
    lifecycle.setUp.console = true;
    TextScreen::initialize();
    // In its turn among the checks, after the DOS version and the NO87 text:
    // the steps before it need only what the process starts with.
    if (!machine::runStackFits()) fatalError(errors::StartUpOutOfMemory);

    TextScreen::setOutputRedirected(isRedirected(os::deviceInformation(1)));
    lifecycle.inputRedirected = isRedirected(os::deviceInformation(0));
    KeyPoller::configure({lifecycle.inputRedirected, lifecycle.enhancedKeyboard});

    lifecycle.savedBreakChecking = os::breakChecking();
    lifecycle.setUp.breakCheckingSaved = true;
    os::setBreakChecking(false);
}

void prepareSound() {
    lifecycle.setUp.soundPrepared = true;
    SoundOutput::prepare();
    // No string space to lay out: the program's strings (the last key, the
    // polls' results) are values in its data and on the stack that the
    // memory check made room for.
    machine::resetFloatingPoint();
    SoundOutput::resetPlayer();
}

namespace {

// "NO87=" selects software floating point; the text after it, blanks
// skipped, is shown first, whole, read and written a piece at a time.
void readNo87Setting(bool& softwareFloatingPoint) {
    constexpr char name[] = "NO87=";
    constexpr uint16_t nameLength = sizeof name - 1;
    char piece[128];
    uint16_t index = 0;
    for (;; ++index) {
        const int32_t length = machine::readEnvironmentEntry(index, 0, piece, nameLength);
        if (length < 0) return;
        if (length == nameLength && startsWith(piece, name)) break;
    }
    softwareFloatingPoint = true;
    bool textWritten = false;
    for (uint32_t from = nameLength;;) {
        const auto length =
            static_cast<uint16_t>(machine::readEnvironmentEntry(index, from, piece, sizeof piece));
        from += length;
        uint16_t start = 0;
        while (!textWritten && start < length && piece[start] == ' ') ++start;
        if (start < length) {
            os::writeBytes(reinterpret_cast<const uint8_t*>(piece + start),
                            static_cast<uint16_t>(length - start));
            textWritten = true;
        }
        if (length < sizeof piece) break;
    }
    if (textWritten) {
        constexpr uint8_t lineEnd[2] = {'\r', '\n'};
        os::writeBytes(lineEnd, 2);
    }
}

}  // namespace

void endProgram() {
    lifecycle.currentError = 0;
    terminate(0);
}

void endOfModule() { endProgram(); }

void fatalError(ErrorCode code) {
    lifecycle.ending = true;
    lifecycle.currentError = code;
    writeReport(code);
    terminate(exitStatusFor(code));
}

namespace {

void writeReport(ErrorCode code) {
    writeLineBreak();
    writeText(code);
    if (code >= errors::FirstUnlocated) return;
    writeText(errors::InPiece);
    writeText(errors::ModulePiece);
    for (int i = 0; i < 8; ++i) {
        os::writeCharacter(static_cast<uint8_t>(NoticeProgram::moduleName[i]));
    }
    writeText(errors::AtAddressPiece);
    const machine::CodeAddress location = machine::failureLocation(lifecycle.callSite);
    writeHex(location.segment);
    os::writeCharacter(':');
    writeHex(location.offset);
    writeLineBreak();
}

void lowLevelFailure(ErrorCode code) {
    lifecycle.ending = true;
    writeText(errors::LowLevelHeading);
    writeText(code);
    terminate(255);
}

void showClosingPrompt() {
    writeLineBreak();
    writeText(errors::HitAnyKey);
    machine::pause();
    os::flushAndReadKey();
    writeLineBreak();
}

void terminate(uint8_t exitCode) {
    lifecycle.ending = true;
    if (lifecycle.currentError < errors::FirstStartUpFailure) {
        if (lifecycle.setUp.soundPrepared) SoundOutput::shutDown();
        if (lifecycle.currentError != 0 && !lifecycle.inputRedirected &&
            !TextScreen::outputRedirected()) {
            showClosingPrompt();
        }
    }
    // Outside the test above: a memory-arena failure while ending still gives
    // the cursor back. Before the screen is first used this does nothing.
    TextScreen::restore();
    if (lifecycle.setUp.console) {
        machine::restoreConsole();
        lifecycle.setUp.console = false;
    }
    if (lifecycle.setUp.breakCheckingSaved) {
        os::setBreakChecking(lifecycle.savedBreakChecking);
        lifecycle.setUp.breakCheckingSaved = false;
    }
    if (lifecycle.setUp.runtimeTraps) {
        machine::restoreRuntimeTraps();
        lifecycle.setUp.runtimeTraps = false;
    }
    if (lifecycle.setUp.floatingPoint) {
        machine::removeFloatingPoint();
        lifecycle.setUp.floatingPoint = false;
    }
    if (lifecycle.setUp.earlyDivideTrap) {
        machine::restoreDosDivideTrap();
        lifecycle.setUp.earlyDivideTrap = false;
    }
    os::exitProcess(exitCode);
}

void onEarlyTrap(const TrapEvent& event) {
    if (event.kind == TrapKind::DivideError) lowLevelFailure(errors::IntegerDivideByZero);
    onRuntimeTrap(event);
}

void onRuntimeTrap(const TrapEvent& event) {
    switch (event.kind) {
    case TrapKind::DivideError:
    case TrapKind::FloatingZeroDivide: fatalError(errors::DivisionByZero);
    case TrapKind::Overflow:
        fatalError(event.inNoticeCode ? errors::Overflow : errors::IllegalFunctionCall);
    case TrapKind::FloatingInvalid:
    case TrapKind::FloatingOverflow: fatalError(errors::Overflow);
    case TrapKind::FloatingDenormal: fatalError(errors::IllegalFunctionCall);
    case TrapKind::CriticalError:
        // Ignore: during the trap's own disk reset, and while the process is
        // already reporting or ending, where a report would only fail again.
        if (lifecycle.resettingDisks || lifecycle.ending) return;
        fatalError(criticalErrorCode(event));
    }
}

ErrorCode criticalErrorCode(const TrapEvent& event) {
    namespace critical = machine::critical;
    constexpr uint16_t sharingViolation = 0x20, lockViolation = 0x21;
    if (event.deviceError == critical::writeProtected) {
        lifecycle.resettingDisks = true;
        os::resetDisks();
        lifecycle.resettingDisks = false;
        return errors::PermissionDenied;
    }
    if (lifecycle.dosMajor >= 3) {
        const uint16_t extended = os::extendedError();
        if (extended == sharingViolation || extended == lockViolation) {
            return errors::PermissionDenied;
        }
    }
    switch (event.deviceError) {
    case critical::unknownUnit: return errors::DeviceUnavailable;
    case critical::outOfPaper: return errors::OutOfPaper;
    case critical::writeFault: return errors::DeviceFault;
    case critical::notReady: return event.onDisk ? errors::DiskNotReady : errors::DeviceTimeout;
    case critical::unknownMedia: return event.onDisk ? errors::DiskMediaError : errors::DeviceIoError;
    default: return errors::DeviceIoError;
    }
}

}  // namespace
}  // namespace ProgramLifecycle
