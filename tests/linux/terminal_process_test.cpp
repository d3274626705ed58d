// The process side of the host: device information, standard input and
// output and their errors, the traps, the floating-point environment.
#include <fcntl.h>
#include <fenv.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/os.h"
#include "platform/machine.h"
#include "terminal_pty.h"

namespace {

using namespace plix_test;
using platform::machine::TrapEvent;
using platform::machine::TrapKind;

// The switch has no default, so a compiler can warn when a new kind lacks its name. The "?" is for
// values outside the enumeration.
const char* kindName(TrapKind kind) {
    switch (kind) {
        case TrapKind::DivideError: return "DivideError";
        case TrapKind::Overflow: return "Overflow";
        case TrapKind::FloatingInvalid: return "FloatingInvalid";
        case TrapKind::FloatingOverflow: return "FloatingOverflow";
        case TrapKind::FloatingZeroDivide: return "FloatingZeroDivide";
        case TrapKind::FloatingDenormal: return "FloatingDenormal";
        case TrapKind::CriticalError: return "CriticalError";
    }
    return "?";
}

// Where the trap handlers of a child report, and whether they return (as a
// critical-error trap answering Ignore does) or end the child.
const ChildChannel* gChannel = nullptr;
// Tests change this only inside a child process, so the next test starts with false again.
bool gHandlersReturn = false;

// Sends one line made of the trap, the kind and the error in two digits, such as "runtime
// CriticalError 0C", with " disk" added for a disk error. Unless handlers are to return, the child
// ends here with code 0, and no line reported after the fault can follow.
void report(const char* trap, const TrapEvent& event) {
    gChannel->report(std::string(trap) + " " + kindName(event.kind) + " " + hex(event.deviceError, 2) +
                     (event.onDisk ? " disk" : ""));
    if (!gHandlersReturn) {
        _exit(0);
    }
}

void earlyTrap(const TrapEvent& event) {
    report("early", event);
}
void runtimeTrap(const TrapEvent& event) {
    report("runtime", event);
}
void floatingTrap(const TrapEvent& event) {
    report("floating", event);
}

// The channel is kept by address, so it must outlive the traps, and it is set first because the
// handlers report through it. With `runtime` false a division fault reaches earlyTrap, with true
// it reaches runtimeTrap. Floating-point faults go to floatingTrap.
void installTraps(const ChildChannel& channel, bool runtime) {
    gChannel = &channel;
    platform::machine::installEarlyDivideTrap(earlyTrap);
    platform::machine::installFloatingPoint(false, floatingTrap);
    if (runtime) {
        platform::machine::installRuntimeTraps(runtimeTrap);
    }
}

// Volatile, so that the compiler can't work out the zero divisor in advance.
volatile int gZero = 0;
volatile int gQuotient = 0;

// The division itself is what is tested, so the sanitizer must not stop it
// first; both operands are read and the result kept through volatiles, so
// that an optimising build keeps the division instruction.
__attribute__((no_sanitize("undefined"))) void divide(int dividend, int divisor) {
    const volatile int kept = dividend;
    gQuotient = kept / divisor;
}

volatile double gZeroDouble = 0.0;
// Serves both as the operand that overflows when multiplied by 10 and as the place where
// floating-point results are kept, so that the operations are not optimised away.
volatile double gLargeDouble = DBL_MAX;
volatile double gMinusOne = -1.0;

TEST(TerminalProcess, DeviceInformationTellsTheConsoleFromOtherDevicesFilesAndPipes) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        platform::machine::setUpConsole();
        // Reports on handle 0 as it stands at the moment of the call, so each step below puts
        // something else on standard input first.
        const auto info = [&](const char* name) {
            channel.report(std::string(name) + " " + hex(platform::os::deviceInformation(0), 2));
        };
        info("terminal");
        // Keeps the real terminal within reach while descriptor 0 is replaced. It is put back
        // before exitProcess.
        const int terminal = dup(STDIN_FILENO);
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        info("null");
        int pipeEnds[2];
        if (pipe(pipeEnds) == 0) {
            dup2(pipeEnds[0], STDIN_FILENO);
        }
        info("pipe");
        char path[] = "/tmp/plix-device-XXXXXX";
        const int file = mkstemp(path);
        // The open descriptor keeps the file alive, so removing its name at once leaves nothing
        // behind however the child ends.
        unlink(path);
        dup2(file, STDIN_FILENO);
        info("file");
        int master = -1;
        int slave = -1;
        // A second pseudo-terminal is a terminal too but not this process's console, so testing
        // for a terminal alone would not tell them apart: the console gives 83 and this one 80.
        openpty(&master, &slave, nullptr, nullptr, nullptr);
        dup2(slave, STDIN_FILENO);
        info("other-terminal");
        close(STDIN_FILENO);
        info("closed");
        dup2(terminal, STDIN_FILENO);
        platform::os::exitProcess(0);
    });
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("\x1b[1;1R");
    EXPECT_EQ(child.awaitResult(), "terminal 83");
    EXPECT_EQ(child.awaitResult(), "null 80");
    EXPECT_EQ(child.awaitResult(), "pipe 00");
    EXPECT_EQ(child.awaitResult(), "file 00");
    EXPECT_EQ(child.awaitResult(), "other-terminal 80");
    // A closed handle gives the same 00 as a file or a pipe, not an error.
    EXPECT_EQ(child.awaitResult(), "closed 00");
    EXPECT_EQ(child.wait(), 0);
}

TEST(TerminalProcess, ReadsStandardInputByteByByteToItsEnd) {
    const ChildResult result = runDetached([](const ChildChannel& channel) -> int {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return 1;
        }
        // The length is given because the first byte is zero, which would end the text for a
        // string function.
        [[maybe_unused]] const ssize_t written = write(pipeEnds[1], "\0\xfd", 2);
        // With the last writing end closed, the third read finds the end of input instead of
        // blocking.
        close(pipeEnds[1]);
        dup2(pipeEnds[0], STDIN_FILENO);
        for (int i = 0; i < 3; ++i) {
            const platform::os::ReadResult read = platform::os::readStdinByte();
            channel.report(read.status == platform::os::ReadStatus::Byte  ? "byte " + hex(read.byte, 2)
                           : read.status == platform::os::ReadStatus::End ? std::string("end")
                                                                           : std::string("failed"));
        }
        return 0;
    });
    // A zero byte counts as data and not as the end, and FD comes through without a sign
    // extension.
    EXPECT_EQ(result.lines, (std::vector<std::string>{"byte 00", "byte FD", "end"}));
}

TEST(TerminalProcess, AnInputOrOutputErrorIsACriticalErrorAndTheCallThenFails) {
    const ChildResult result = runDetached([](const ChildChannel& channel) -> int {
        installTraps(channel, true);
        // The handler has to come back here, so that the test also sees how the failed call itself
        // ends.
        gHandlersReturn = true;
        // A terminal's master side reads EIO once its other side is closed,
        // and the other side writes EIO once the master is gone.
        int master = -1;
        int slave = -1;
        openpty(&master, &slave, nullptr, nullptr, nullptr);
        close(slave);
        dup2(master, STDIN_FILENO);
        const platform::os::ReadResult read = platform::os::readStdinByte();
        const bool failed = read.status == platform::os::ReadStatus::Failed;
        channel.report(failed ? "read failed" : "read did not fail");
        openpty(&master, &slave, nullptr, nullptr, nullptr);
        close(master);
        dup2(slave, STDOUT_FILENO);
        platform::os::writeBytes(reinterpret_cast<const uint8_t*>("ab"), 2);
        channel.report("write returned");
        return 0;
    });
    // The order matters: each trap is reported before its call returns. Reading gives error 0C and
    // writing 0A, and neither is marked as a disk error.
    EXPECT_EQ(result.lines, (std::vector<std::string>{"runtime CriticalError 0C", "read failed",
                                                      "runtime CriticalError 0A", "write returned"}));
}

TEST(TerminalProcess, WritingToAClosedPipeFailsQuietly) {
    const ChildResult result = runDetached([](const ChildChannel& channel) -> int {
        installTraps(channel, true);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return 1;
        }
        // With no reader left, a write raises SIGPIPE and fails with EPIPE. SIGPIPE at its default
        // would end the child, and a critical error would report a line and exit, so the single
        // line "still running" rules out both.
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        platform::os::writeCharacter('x');
        channel.report("still running");
        return 0;
    });
    EXPECT_EQ(result.lines, std::vector<std::string>{"still running"});
    EXPECT_TRUE(WIFEXITED(result.status));
}

// One fault and the line it must give. `name` becomes part of the test's name, so it may hold only
// letters, digits and underscores. `fault` is a plain function pointer, so the lambdas given for
// it can't capture anything.
struct FaultCase {
    const char* name;
    bool runtimeTraps;
    void (*fault)();
    const char* reported;
};

// GoogleTest finds this by its argument's namespace and prints the case's name. Otherwise it would
// show the raw bytes of the struct.
void PrintTo(const FaultCase& faultCase, std::ostream* os) {
    *os << faultCase.name;
}

class ArithmeticFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ArithmeticFault, ReachesItsTrapWithItsKind) {
    const FaultCase& faultCase = GetParam();
    const ChildResult result = runDetached([&](const ChildChannel& channel) -> int {
        installTraps(channel, faultCase.runtimeTraps);
        faultCase.fault();
        // Reached only if the fault went by unnoticed, since the handlers end the child in this
        // test.
        channel.report("no trap");
        return 0;
    });
    EXPECT_EQ(result.lines, std::vector<std::string>{faultCase.reported});
}

// The first two cases run the same division and differ only in whether the runtime traps are
// installed, which decides between the early and the runtime handler.
INSTANTIATE_TEST_SUITE_P(
    Faults, ArithmeticFault,
    testing::Values(
        FaultCase{"divide_before_runtime_traps", false, [] { divide(1, gZero); }, "early DivideError 00"},
        FaultCase{"divide", true, [] { divide(1, gZero); }, "runtime DivideError 00"},
        FaultCase{"floating_zero_divide", true, [] { gLargeDouble = 1.0 / gZeroDouble; },
                  "floating FloatingZeroDivide 00"},
        FaultCase{"floating_overflow", true, [] { gLargeDouble = gLargeDouble * 10.0; },
                  "floating FloatingOverflow 00"},
        FaultCase{"floating_invalid", true, [] { gLargeDouble = std::sqrt(gMinusOne); },
                  "floating FloatingInvalid 00"}),
    [](const testing::TestParamInfo<FaultCase>& fault) { return std::string(fault.param.name); });

TEST(TerminalProcess, AFaultInAnotherThreadEndsTheProcessByItsSignal) {
    const ChildResult result = runDetached([](const ChildChannel& channel) -> int {
        installTraps(channel, true);
        // The fault strikes before join can return. The empty result shows that no handler ran for
        // this other thread, although the traps were installed, and the signal ended the whole
        // process.
        std::thread([] { divide(1, gZero); }).join();
        channel.report("no fault");
        return 0;
    });
    EXPECT_TRUE(result.lines.empty());
    EXPECT_TRUE(WIFSIGNALED(result.status));
    EXPECT_EQ(WTERMSIG(result.status), SIGFPE);
}

TEST(TerminalProcess, ASentSigfpeIsNoFaultAndEndsTheProcessByIt) {
    const ChildResult result = runDetached([](const ChildChannel& channel) -> int {
        installTraps(channel, true);
        // A signal sent to oneself in a single thread arrives before kill returns. Were it taken
        // for a fault, a handler would report a line and exit with 0. Instead the child must die
        // by SIGFPE without a line.
        kill(getpid(), SIGFPE);
        channel.report("no signal");
        return 0;
    });
    EXPECT_TRUE(result.lines.empty());
    EXPECT_TRUE(WIFSIGNALED(result.status));
    EXPECT_EQ(WTERMSIG(result.status), SIGFPE);
}

TEST(TerminalProcess, TheFloatingPointEnvironmentGoesBackAsFound) {
    const ChildResult result = runDetached([](const ChildChannel& channel) -> int {
        // A rounding mode other than the usual one, so that putting back what was found can be
        // told from setting the default.
        fesetround(FE_UPWARD);
        installTraps(channel, true);
        channel.report("run: traps " + hex(static_cast<unsigned>(fegetexcept()), 2) +
                       (fegetround() == FE_TONEAREST ? " nearest" : " other rounding"));
        gLargeDouble = 1.0 + DBL_EPSILON / 4;
        platform::machine::resetFloatingPoint();
        channel.report(fetestexcept(FE_ALL_EXCEPT) == 0 ? "reset: clear" : "reset: pending");
        platform::machine::removeFloatingPoint();
        // Both parts must match the state before installTraps: no exception trapped, and rounding
        // upward.
        channel.report("after: traps " + hex(static_cast<unsigned>(fegetexcept()), 2) +
                       (fegetround() == FE_UPWARD ? " upward" : " other rounding"));
        return 0;
    });
    // Built from the constants because their bit values differ between processors. Underflow,
    // inexact and denormal results are not trapped.
    const std::string traps = hex(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW, 2);
    EXPECT_EQ(result.lines,
              (std::vector<std::string>{"run: traps " + traps + " nearest", "reset: clear",
                                        "after: traps 00 upward"}));
}

// Each entry read in pieces of 4 bytes, then one past its end.
TEST(TerminalProcess, EnvironmentEntriesInOrderInPiecesThenNone) {
    const ChildResult result = runDetached([](const ChildChannel& channel) -> int {
        // Leaves only the two entries set below, so that indexes 0 and 1 are known and index 2 is
        // one past the last.
        clearenv();
        setenv("NO87", " coprocessor ignored", 1);
        setenv("PATH", "/bin", 1);
        for (uint16_t i = 0; i < 3; ++i) {
            std::string entry;
            char piece[4];
            int32_t length = 0;
            // Moves on by the length received, not by the size of the piece. "PATH=/bin" has 9
            // characters and comes as 4, 4 and 1, and then a length of 0 ends it.
            for (uint32_t from = 0;; from += static_cast<uint32_t>(length)) {
                length = platform::machine::readEnvironmentEntry(i, from, piece, sizeof piece);
                if (length <= 0) break;
                entry.append(piece, static_cast<size_t>(length));
            }
            // Zero means the end of an entry and a negative length means there is no such entry,
            // so an empty text can't be mistaken for a missing one.
            channel.report(length < 0 ? "none" : entry);
        }
        return 0;
    });
    EXPECT_EQ(result.lines, (std::vector<std::string>{"NO87= coprocessor ignored", "PATH=/bin", "none"}));
}

// Runs in the test process itself, so the block has to be released at the end for whatever
// allocates next.
TEST(TerminalProcess, OneSoundQueueBlockAtATime) {
    const auto first = platform::os::allocate(16);
    ASSERT_NE(first.block, nullptr);
    EXPECT_EQ(first.error, 0);
    // While the block is held, a second request fails with error 8. After the release, the same
    // address is handed out again.
    EXPECT_EQ(platform::os::allocate(16).error, 8);
    EXPECT_EQ(platform::os::release(first.block), 0);
    // A second release of the same block is refused with an error instead of counting as done.
    EXPECT_NE(platform::os::release(first.block), 0);
    const auto again = platform::os::allocate(16);
    EXPECT_EQ(again.block, first.block);
    EXPECT_EQ(platform::os::release(again.block), 0);
}

}  // namespace
