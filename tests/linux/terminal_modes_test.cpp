// The terminal's modes and screen put back on every ending, stops and
// continues, and background jobs, through a pseudo-terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/os.h"
#include "platform/keystrokes.h"
#include "platform/linux/host.h"
#include "platform/machine.h"
#include "terminal_pty.h"

namespace {

using namespace plix_test;
namespace display = platform::display;
namespace keystrokes = platform::keystrokes;

// Draws on page 0 in attribute 0x0F. The text must fit the 64 cells, since nothing here checks its
// length. Rows count from zero, so row 2 is the row that answerCursorRequest reports as 3.
void storeText(uint8_t row, uint8_t column, std::string_view text) {
    display::Cell cells[64];
    for (size_t i = 0; i < text.size(); ++i) {
        cells[i] = {static_cast<uint8_t>(text[i]), 0x0F};
    }
    display::storeCells(0, row, column, cells, static_cast<uint8_t>(text.size()));
}

// The sound side as these tests see it: each hook leaves a mark on standard
// error, which is the terminal here, so a test sees that the sound stops
// before the terminal is put back.
void markSound() {
    platform::linux_host::SoundHooks hooks;
    // Both hooks use plain write(), which may be called inside a signal handler and buffers
    // nothing, so the marks keep their place among the terminal's own sequences. The length leaves
    // out the closing zero byte.
    hooks.stop = [] {
        constexpr char kMark[] = "<stopSound>";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMark, sizeof kMark - 1);
    };
    hooks.silenceFromSignal = [] {
        constexpr char kMark[] = "<silenceSound>";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kMark, sizeof kMark - 1);
    };
    platform::linux_host::useSound(hooks);
}

// Polls with no limit of its own. If no key comes, the test's awaitResult gives up after its
// timeout.
keystrokes::KeyEntry nextKey() {
    while (!keystrokes::keystrokeWaiting(true)) {
        std::this_thread::sleep_for(2ms);
    }
    return keystrokes::takeKeystroke(true);
}

// Setting up the console asks the terminal for its cursor position, and the test has to answer as
// a terminal would: row 3, column 1, counted from one. Matching the request also moves the match
// position, so later awaitOutput calls look only at what follows it.
void answerCursorRequest(PtyProcess& child) {
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("\x1b[3;1R");
}

// Polls for about a second (200 times 5 ms), because a continued child sets its modes at a moment
// that no result line announces.
bool awaitModes(const PtyProcess& child, const ModeFlags& wanted) {
    for (int i = 0; i < 200; ++i) {
        if (modeFlags(child.modes()) == wanted) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// The flags stand in the order canonical, echo, signalKeys, flowControl, crToNl. The two raw sets
// differ in signalKeys alone, that is, in whether Ctrl+C raises SIGINT or arrives as a byte.
constexpr ModeFlags kCooked = {true, true, true, true, true};
constexpr ModeFlags kRawWithSignalKeys = {false, false, true, false, false};
constexpr ModeFlags kRaw = {false, false, false, false, false};

// With standard input redirected the keyboard is not read: Ctrl+C raises
// SIGINT, which ends the run with the terminal put back.
TEST(TerminalModes, SignalKeysKeepTheirMeaningWhileStandardInputIsNotTheTerminal) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        // This must come before the console is set up. Output and error still lead to the
        // terminal, so the cursor request is sent all the same.
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        platform::machine::setUpConsole();
        platform::os::setBreakChecking(false);
        channel.report("console");
        channel.awaitCue();
        return 0;
    });
    answerCursorRequest(child);
    ASSERT_EQ(child.awaitResult(), "console");
    // Break checking is off here, which gives kRaw when standard input is the terminal. With input
    // redirected the signal keys must stay, or Ctrl+C would have no effect.
    EXPECT_EQ(modeFlags(child.modes()), kRawWithSignalKeys);
    child.send("\x03");
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
}

TEST(TerminalModes, RawWhileRunningCtrlCIsAKeyAndEverythingGoesBackAtTheEnd) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        // Holds the child back until the test has seen the untouched modes.
        channel.awaitCue();
        platform::machine::setUpConsole();
        channel.report("console");
        channel.awaitCue();
        const bool breakChecking = platform::os::breakChecking();
        platform::os::setBreakChecking(false);
        channel.report(breakChecking ? "break checking was on" : "break checking was off");
        // The high byte is the scan code and the low byte the character: Ctrl+C is 2E for the C
        // key and 03 for the character.
        channel.report("key " + hex(nextKey()));
        platform::machine::restoreConsole();
        // Switching break checking back on after the restore must not touch the terminal again.
        // The test checks for cooked modes after both calls.
        platform::os::setBreakChecking(breakChecking);
        channel.report("restored");
        channel.awaitCue();
        platform::os::exitProcess(3);
    });
    ASSERT_EQ(modeFlags(child.modes()), kCooked);
    child.cue("start");
    answerCursorRequest(child);
    ASSERT_EQ(child.awaitResult(), "console");
    // Break checking is on at first, so setting up the console leaves the signal keys working.
    // They go only once it is switched off.
    EXPECT_EQ(modeFlags(child.modes()), kRawWithSignalKeys);
    child.cue("on");
    EXPECT_EQ(child.awaitResult(), "break checking was on");
    EXPECT_EQ(modeFlags(child.modes()), kRaw);
    child.send("\x03");
    EXPECT_EQ(child.awaitResult(), "key 2E03");
    EXPECT_EQ(child.awaitResult(), "restored");
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
    child.cue("end");
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
}

TEST(TerminalModes, AnEndingWithTheScreenStillChangedSilencesFirstThenPutsItAllBack) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        markSound();
        platform::machine::setUpConsole();
        platform::os::setBreakChecking(false);
        storeText(2, 0, "box");
        channel.report("drawn");
        channel.awaitCue();
        // Nothing restored the console before this call, so exitProcess has to do it.
        platform::os::exitProcess(7);
    });
    answerCursorRequest(child);
    ASSERT_EQ(child.awaitResult(), "drawn");
    EXPECT_EQ(modeFlags(child.modes()), kRaw);
    child.cue("end");
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    // The two pieces are sought as one string: the sound stops first, and showing the cursor
    // follows with nothing in between.
    EXPECT_NE(child.output().find("<stopSound>\x1b[?25h"), std::string::npos);
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
}

// The parameter is the signal sent to the child.
class TerminationSignal : public testing::TestWithParam<int> {};

TEST_P(TerminationSignal, PutsTheTerminalBackAndEndsTheProcessByTheSameSignal) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        // SIGQUIT and SIGABRT dump core by default, and a limit of zero keeps the test from
        // leaving core files.
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        markSound();
        platform::machine::setUpConsole();
        platform::os::setBreakChecking(false);
        storeText(2, 0, "box");
        channel.report("drawn");
        for (;;) {
            pause();
        }
    });
    answerCursorRequest(child);
    ASSERT_EQ(child.awaitResult(), "drawn");
    // Moves the match position past the drawing, so that outputSinceMatch below holds only what
    // the ending wrote.
    ASSERT_TRUE(child.awaitOutput("box"));
    kill(child.pid(), GetParam());
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status));
    // The child must die by the signal itself rather than exit with a code, so that its parent
    // learns the true cause.
    EXPECT_EQ(WTERMSIG(status), GetParam());
    // On this path the mark comes from silenceFromSignal, whereas an ordinary exit leaves the mark
    // of stop.
    EXPECT_NE(child.outputSinceMatch().find("<silenceSound>\x1b[?25h"), std::string::npos);
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignal, testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGABRT),
                         [](const testing::TestParamInfo<int>& signal) {
                             // Names each case after its signal, such as TERM for SIGTERM.
                             return std::string(sigabbrev_np(signal.param));
                         });

TEST(TerminalModes, AHangUpIgnoredAtStartStaysIgnored) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        // Set before the console is set up, as a process started under nohup would find it.
        signal(SIGHUP, SIG_IGN);
        platform::machine::setUpConsole();
        channel.report("ready");
        for (;;) {
            pause();
        }
    });
    answerCursorRequest(child);
    ASSERT_EQ(child.awaitResult(), "ready");
    kill(child.pid(), SIGHUP);
    // Gives a wrongly handled SIGHUP time to end the child. The wait status would then name SIGHUP
    // instead of SIGTERM.
    std::this_thread::sleep_for(50ms);
    kill(child.pid(), SIGTERM);
    const int status = child.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// The first child plays the shell: it runs `job` in a process group of its
// own, with the terminal given to it when `foreground`, and reports how the
// job ended or stopped. Stopped, the shell takes the terminal back and awaits
// the cue "fg" to give it to the job again and continue it.
int runAsJob(const ChildChannel& channel, bool foreground,
             const std::function<int(const ChildChannel&)>& job) {
    // Once the job holds the terminal, the shell is a background process, and its tcsetpgrp calls
    // would stop it with SIGTTOU if the signal were not ignored.
    signal(SIGTTOU, SIG_IGN);
    const pid_t pid = fork();
    if (pid == 0) {
        // Parent and child both set the group, so it exists whichever of them runs first.
        setpgid(0, 0);
        if (foreground) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
        }
        // The ignored SIGTTOU is inherited through fork. It goes back to the default only after
        // tcsetpgrp, which the job calls while still in the background, and before the job's body,
        // which must face the signal as an ordinary program does.
        signal(SIGTTOU, SIG_DFL);
        _exit(job(channel));
    }
    setpgid(pid, pid);
    for (;;) {
        int status = 0;
        // WUNTRACED makes waitpid return for a stopped job too, not only for an ended one.
        waitpid(pid, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
            channel.report(std::string("job stopped by ") + sigabbrev_np(WSTOPSIG(status)));
            channel.awaitCue();
            // The terminal is handed over before SIGCONT. The other way round, the job could wake
            // in the background and set its modes there. The negative number addresses the whole
            // group.
            tcsetpgrp(STDIN_FILENO, pid);
            kill(-pid, SIGCONT);
            continue;
        }
        channel.report(WIFEXITED(status) ? "job exited " + std::to_string(WEXITSTATUS(status))
                                         : std::string("job ended by ") + sigabbrev_np(WTERMSIG(status)));
        return 0;
    }
}

TEST(TerminalModes, AfterAStopTheTerminalIsBackAndAfterContinuingTheRunGoesOn) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        return runAsJob(channel, true, [](const ChildChannel& jobChannel) -> int {
            platform::machine::setUpConsole();
            platform::os::setBreakChecking(false);
            storeText(2, 0, "box");
            display::placeCursor(0, 3, 0);
            jobChannel.report("drawn");
            jobChannel.report("key " + hex(nextKey()));
            // Whatever the shell printed meanwhile moved the screen: no more
            // cursor addressing, lines from where the terminal's cursor is.
            storeText(3, 0, "more");
            display::placeCursor(0, 4, 0);
            platform::os::exitProcess(0);
        });
    });
    answerCursorRequest(child);
    ASSERT_EQ(child.awaitResult(), "drawn");
    ASSERT_TRUE(child.awaitOutput("box"));
    EXPECT_EQ(modeFlags(child.modes()), kRaw);

    // The job's process group is the terminal's foreground group.
    kill(-tcgetpgrp(child.master()), SIGTSTP);
    EXPECT_EQ(child.awaitResult(), "job stopped by TSTP");
    // The shell must find cooked modes as soon as the job has stopped.
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
    EXPECT_NE(child.outputSinceMatch().find("\x1b[?25h"), std::string::npos);

    child.cue("fg");
    // The key is sent only once the modes are raw again, since in cooked mode it would be echoed
    // and held back until a line end.
    EXPECT_TRUE(awaitModes(child, kRaw));
    EXPECT_TRUE(child.awaitOutput("\x1b[?25l"));
    child.send("q");
    EXPECT_EQ(child.awaitResult(), "key 1071");
    EXPECT_EQ(child.awaitResult(), "job exited 0");
    // The writer's line break is "\r\n", and the terminal's output processing turns the line feed
    // into "\r\n" again, hence two carriage returns.
    EXPECT_TRUE(child.awaitOutput("\x1b[0;97;40mmore\x1b[0m\r\r\n"));
    EXPECT_EQ(child.output().find("\x1b[5;1H"), std::string::npos);
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
    EXPECT_EQ(child.wait(), 0);
}

TEST(TerminalModes, WhereTheSystemDiscardsTheStopTheRunGoesOnWithItsModes) {
    // The child leads a session of its own: its process group is orphaned.
    PtyProcess child([](const ChildChannel& channel) -> int {
        platform::machine::setUpConsole();
        platform::os::setBreakChecking(false);
        storeText(2, 0, "box");
        channel.report("drawn");
        channel.report("key " + hex(nextKey()));
        platform::os::exitProcess(0);
    });
    answerCursorRequest(child);
    ASSERT_EQ(child.awaitResult(), "drawn");
    ASSERT_TRUE(child.awaitOutput("box"));
    // The default stop has no effect on an orphaned group. The child puts the terminal back, is
    // not stopped, and has to take the terminal again by itself. Cursor shown and then hidden,
    // matched in that order, traces those two steps.
    kill(child.pid(), SIGTSTP);
    EXPECT_TRUE(child.awaitOutput("\x1b[?25h"));
    EXPECT_TRUE(child.awaitOutput("\x1b[?25l"));
    EXPECT_TRUE(awaitModes(child, kRaw));
    child.send("q");
    EXPECT_EQ(child.awaitResult(), "key 1071");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
}

TEST(TerminalModes, AJobStartedInTheBackgroundLeavesTheTerminalAloneAndIsNotStopped) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        return runAsJob(channel, false, [](const ChildChannel& jobChannel) -> int {
            platform::machine::setUpConsole();
            platform::os::setBreakChecking(false);
            storeText(2, 0, "box");
            // No cursor request is answered in this test, because none may be sent. Had the job
            // been stopped for touching the terminal, runAsJob would report "job stopped by" in
            // place of this line.
            jobChannel.report(keystrokes::keystrokeWaiting(true) ? "key" : "no key");
            platform::os::exitProcess(0);
        });
    });
    EXPECT_EQ(child.awaitResult(), "no key");
    EXPECT_EQ(child.awaitResult(), "job exited 0");
    EXPECT_EQ(child.output().find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
    EXPECT_EQ(child.wait(), 0);
}

TEST(TerminalModes, PuttingTheModesBackFromTheBackgroundDoesNotStopTheProcess) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        signal(SIGTTOU, SIG_IGN);
        // The shell reads the cue and then wakes the job through this pipe, so the job cannot end
        // before the terminal has been taken from it.
        int toJob[2];
        if (pipe(toJob) != 0) {
            return 1;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpgrp());
            signal(SIGTTOU, SIG_DFL);
            platform::machine::setUpConsole();
            platform::os::setBreakChecking(false);
            channel.report("raw");
            char go = 0;
            // Blocks while the job is still in the foreground. By the time it returns, exitProcess
            // must restore the modes from the background, where a plain tcsetattr raises SIGTTOU.
            [[maybe_unused]] const ssize_t got = read(toJob[0], &go, 1);
            platform::os::exitProcess(5);
        }
        setpgid(pid, pid);
        channel.awaitCue();
        // The shell takes the terminal: the job is in the background now.
        tcsetpgrp(STDIN_FILENO, getpgrp());
        [[maybe_unused]] const ssize_t sent = write(toJob[1], "g", 1);
        int status = 0;
        // With WUNTRACED a job stopped by SIGTTOU gives the line "job stopped" instead of leaving
        // the shell waiting.
        waitpid(pid, &status, WUNTRACED);
        channel.report(WIFSTOPPED(status) ? "job stopped"
                                          : "job exited " + std::to_string(WEXITSTATUS(status)));
        return 0;
    });
    answerCursorRequest(child);
    ASSERT_EQ(child.awaitResult(), "raw");
    EXPECT_EQ(modeFlags(child.modes()), kRaw);
    child.cue("background");
    EXPECT_EQ(child.awaitResult(), "job exited 5");
    EXPECT_EQ(modeFlags(child.modes()), kCooked);
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace
