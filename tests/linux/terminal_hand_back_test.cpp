// The keys that the run read from the terminal and no poll took, handed back
// for the next program: at the endings by a signal, with the signal keys on,
// and where the kernel refuses to take them back.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/os.h"
#include "platform/keystrokes.h"
#include "platform/machine.h"
#include "terminal_pty.h"

namespace {

using namespace plix_test;
namespace keystrokes = platform::keystrokes;

std::string polledKey() {
    return keystrokes::keystrokeWaiting(true) ? "key " + hex(keystrokes::takeKeystroke(true)) : "no key";
}

bool dropSystemAdministration() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective &= ~CAP_TO_MASK(CAP_SYS_ADMIN);
    return syscall(SYS_capset, &header, data) == 0;
}

// TIOCSTI fails with EIO, as the kernel fails it when it refuses.
bool failHandingBack() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 3),
        // The request's low 32 bits, which hold all of it.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, TIOCSTI, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// In a child: the kernel refuses to take bytes back into the terminal's input,
// as it does for a process without CAP_SYS_ADMIN when dev.tty.legacy_tiocsti
// is 0. The setting reads 0 (a file bound over it, in a mount namespace of the
// child's own), CAP_SYS_ADMIN is dropped, and TIOCSTI fails. False where the
// child may not arrange this (not root, or a kernel without the setting).
bool refuseHandingBack() {
    char path[] = "/tmp/plix-legacy-tiocsti-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, "0\n", 2) == 2;
    close(fd);
    // Bound only inside the new namespace: never over the system's own setting.
    const bool bound = written && unshare(CLONE_NEWNS) == 0 &&
                       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       mount(path, "/proc/sys/dev/tty/legacy_tiocsti", nullptr, MS_BIND, nullptr) == 0;
    unlink(path);
    return bound && dropSystemAdministration() && failHandingBack();
}

// A run where the kernel refuses, in steps at the test's cues: the console
// set up (its cursor row reported), then one poll, the end of raw input, and
// what the next program reads.
int runRefused(const ChildChannel& channel) {
    if (!refuseHandingBack()) {
        channel.report("cannot refuse");
        return 0;
    }
    channel.report("refusing");
    channel.awaitCue();
    platform::machine::setUpConsole();
    platform::os::setBreakChecking(false);
    channel.report("cursor row " + std::to_string(platform::display::showPage(0).row));
    channel.awaitCue();
    channel.report(polledKey());
    platform::machine::restoreConsole();
    channel.report("next program reads " + inputLeftOnTerminal());
    return 0;
}

// Where the kernel refuses, the keys read along with the cursor report cannot
// go back, but the keys typed behind the ending key are never read: they stay
// for the next program.
TEST(TerminalHandBack, WhereTheKernelRefusesTheKeysBehindTheEndingKeyStillReachTheNextProgram) {
    PtyProcess child(runRefused);
    if (child.awaitResult() != "refusing") {
        GTEST_SKIP() << "the kernel's refusal cannot be arranged here";
    }
    child.cue("start");
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("ab\x1b[3;1R");
    EXPECT_EQ(child.awaitResult(), "cursor row 2");
    child.send("cd\n");
    std::this_thread::sleep_for(20ms);
    child.cue("poll");
    EXPECT_EQ(child.awaitResult(), "key 1E61");
    EXPECT_EQ(child.awaitResult(), "next program reads cd\\n");
    EXPECT_EQ(child.wait(), 0);
}

// Where the kernel refuses, keys already waiting are not read to find the
// cursor: the box goes in plain lines and every key stays where it is.
TEST(TerminalHandBack, WhereTheKernelRefusesTheCursorIsNotAskedForWhileKeysWait) {
    PtyProcess child(runRefused);
    if (child.awaitResult() != "refusing") {
        GTEST_SKIP() << "the kernel's refusal cannot be arranged here";
    }
    child.send("xy\n");
    std::this_thread::sleep_for(20ms);
    child.cue("start");
    EXPECT_EQ(child.awaitResult(), "cursor row 24");
    child.cue("poll");
    EXPECT_EQ(child.awaitResult(), "key 2D78");
    EXPECT_EQ(child.awaitResult(), "next program reads y\\n");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.output().find("\x1b[6n"), std::string::npos);
}

struct SignalEnding {
    const char* name;
    int signal;
    void (*end)();
};

void PrintTo(const SignalEnding& ending, std::ostream* os) {
    *os << ending.name;
}

volatile int gZero = 0;
volatile int gQuotient = 0;

// Both operands read through volatiles, so that the division instruction
// stays, and the sanitizer lets it fault.
__attribute__((no_sanitize("undefined"))) void divideByZero() {
    const volatile int dividend = 1;
    gQuotient = dividend / gZero;
}

// In a child: `run` (the host, to its ending) as a command of its own on the
// terminal, as a shell starts it; then what the next program reads there, and
// how the command ended.
std::string runAsCommand(const std::function<void()>& run) {
    const pid_t command = fork();
    if (command == 0) {
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        run();
        _exit(0);
    }
    int status = 0;
    waitpid(command, &status, 0);
    const std::string end = WIFSIGNALED(status) ? sigabbrev_np(WTERMSIG(status))
                                                : "exit " + std::to_string(WEXITSTATUS(status));
    return end + ", next program reads " + inputLeftOnTerminal();
}

class EndingBySignal : public testing::TestWithParam<SignalEnding> {};

// The run is a command of its own on the terminal, as a shell starts it; the
// next program reads the terminal's input after it has died by the signal.
TEST_P(EndingBySignal, HandsTheKeysReadAheadBackUnechoedBeforeThoseTypedBehind) {
    const SignalEnding& ending = GetParam();
    PtyProcess child([&ending](const ChildChannel& channel) -> int {
        channel.awaitCue();
        channel.report(runAsCommand([&] {
            platform::machine::installEarlyDivideTrap([](const platform::machine::TrapEvent&) {});
            platform::machine::setUpConsole();
            platform::os::setBreakChecking(false);
            channel.report("ready");
            channel.awaitCue();
            ending.end();
        }));
        return 0;
    });
    child.cue("start");
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("ab\x1b[3;1Rc");
    ASSERT_EQ(child.awaitResult(), "ready");
    child.send("d\n");
    std::this_thread::sleep_for(20ms);
    child.cue("end");
    EXPECT_EQ(child.awaitResult(), std::string(sigabbrev_np(ending.signal)) + ", next program reads abcd\\n");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.output().find("bc"), std::string::npos) << "echoed";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, EndingBySignal,
    testing::Values(SignalEnding{"termination", SIGTERM, [] { kill(getpid(), SIGTERM); }},
                    // A fault that no trap reports, in a thread other than the
                    // one that runs the services.
                    SignalEnding{"unreported_fault", SIGFPE,
                                 [] { std::thread(divideByZero).join(); }}),
    [](const testing::TestParamInfo<SignalEnding>& ending) { return std::string(ending.param.name); });

// A Ctrl+C typed while no program had the signal keys on is a plain byte in
// the terminal's input. With standard input redirected the run keeps the
// signal keys on; the byte, read along with the cursor report, still goes
// back as a byte, not as a signal that would end the run and empty the input.
TEST(TerminalHandBack, ACtrlCTypedAheadAsAByteGoesBackAsAByteWhileTheSignalKeysAreOn) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        termios cooked{};
        tcgetattr(STDIN_FILENO, &cooked);
        termios raw = cooked;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        channel.report("raw");
        channel.awaitCue();
        tcsetattr(STDIN_FILENO, TCSANOW, &cooked);
        channel.report(runAsCommand([&] {
            const int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, STDIN_FILENO);
            platform::machine::setUpConsole();
            channel.report("ready");
            channel.awaitCue();
            platform::os::exitProcess(0);
        }));
        return 0;
    });
    ASSERT_EQ(child.awaitResult(), "raw");
    child.send("\x03" "a");
    std::this_thread::sleep_for(20ms);
    child.cue("typed");
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("\x1b[3;1R");
    ASSERT_EQ(child.awaitResult(), "ready");
    child.send("b\n");
    std::this_thread::sleep_for(20ms);
    child.cue("end");
    EXPECT_EQ(child.awaitResult(), "exit 0, next program reads \x03" "ab\\n");
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace
