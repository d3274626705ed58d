// The terminal as screen and keyboard, through a pseudo-terminal.
#include <signal.h>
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
using Clock = std::chrono::steady_clock;
namespace display = platform::display;
namespace keystrokes = platform::keystrokes;

long millisecondsSince(Clock::time_point start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return static_cast<long>(elapsed.count());
}

std::string cursorText() {
    const display::Cursor cursor = display::showPage(0);
    return "cursor " + std::to_string(cursor.row) + " " + std::to_string(cursor.column);
}

std::string waitingKeys() {
    std::string keys = "keys";
    while (keystrokes::keystrokeWaiting(true)) {
        keys += ' ';
        keys += hex(keystrokes::takeKeystroke(true));
    }
    return keys;
}

void storeText(uint8_t row, uint8_t column, std::string_view text) {
    display::Cell cells[64];
    for (size_t i = 0; i < text.size(); ++i) {
        cells[i] = {static_cast<uint8_t>(text[i]), 0x0F};
    }
    display::storeCells(0, row, column, cells, static_cast<uint8_t>(text.size()));
}

TEST(TerminalConsole, LearnsTheCursorFromAReplyInPiecesAndKeepsTheKeysTypedAhead) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        channel.awaitCue();
        platform::machine::setUpConsole();
        channel.report(cursorText());
        channel.report(waitingKeys());
        storeText(4, 0, "ab");
        channel.report("drawn");
        platform::os::exitProcess(0);
    });
    child.send("ab");
    child.cue("typed");
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("\x1b[5");
    std::this_thread::sleep_for(20ms);
    child.send(";3Rc");
    EXPECT_EQ(child.awaitResult(), "cursor 4 2");
    EXPECT_EQ(child.awaitResult(), "keys 1E61 3062 2E63");
    EXPECT_EQ(child.awaitResult(), "drawn");
    // Hidden from the first output on.
    EXPECT_TRUE(child.awaitOutput("\x1b[?25l\x1b[5;1H\x1b[0;97;40mab"));
    EXPECT_EQ(child.wait(), 0);
}

// The next program reads the keys no poll took: those typed before the reply
// (which plix read to find it) are handed back in front of those typed
// after, never echoed.
TEST(TerminalConsole, KeysNoPollTookStayForTheNextProgramInTheOrderTyped) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        channel.awaitCue();
        platform::machine::setUpConsole();
        platform::os::setBreakChecking(false);
        channel.report(cursorText());
        channel.awaitCue();
        channel.report(keystrokes::keystrokeWaiting(true) ? "key " + hex(keystrokes::takeKeystroke(true))
                                                          : "no key");
        platform::machine::restoreConsole();
        channel.report("next program reads " + inputLeftOnTerminal());
        platform::os::exitProcess(0);
    });
    child.send("a\x1b[Ab");
    child.cue("typed");
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("\x1b[7;3Rc\n");
    EXPECT_EQ(child.awaitResult(), "cursor 6 2");
    child.send("d\n");
    std::this_thread::sleep_for(20ms);
    child.cue("polled");
    EXPECT_EQ(child.awaitResult(), "key 1E61");
    EXPECT_EQ(child.awaitResult(), "next program reads \x1b[Abc\\nd\\n");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.output().find("bc"), std::string::npos) << "echoed";
}

TEST(TerminalConsole, WithoutAReplyWritesPlainLinesAfterASecondAndDropsTheLateReply) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        const Clock::time_point start = Clock::now();
        platform::machine::setUpConsole();
        channel.report("waited " + std::to_string(millisecondsSince(start)));
        channel.report(cursorText());
        display::scrollUp(1, 0, 0, 23, 79, 0x07);
        storeText(23, 0, "ab");
        display::scrollUp(1, 0, 0, 23, 79, 0x0F);
        channel.report("drawn");
        channel.awaitCue();
        std::this_thread::sleep_for(50ms);
        channel.report(waitingKeys());
        platform::os::exitProcess(0);
    });
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    const std::string waited = child.awaitResult();
    ASSERT_EQ(waited.rfind("waited ", 0), 0U);
    const long milliseconds = std::stol(waited.substr(7));
    EXPECT_GE(milliseconds, 990);
    EXPECT_LT(milliseconds, 1500);
    EXPECT_EQ(child.awaitResult(), "cursor 24 0");
    EXPECT_EQ(child.awaitResult(), "drawn");
    EXPECT_TRUE(child.awaitOutput("\r\r\n\x1b[0;97;40mab\x1b[0m\r\r\n"));
    EXPECT_EQ(child.output().find("H"), std::string::npos) << "no cursor addressing";
    child.send("\x1b[5;3Rx");
    child.cue("sent");
    EXPECT_EQ(child.awaitResult(), "keys 2D78");
    EXPECT_EQ(child.wait(), 0);
}

TEST(TerminalConsole, OnADumbTerminalWritesNoSequenceAtAll) {
    PtyOptions options;
    options.environment.push_back({"TERM", "dumb"});
    PtyProcess child(
        [](const ChildChannel& channel) -> int {
            const Clock::time_point start = Clock::now();
            platform::machine::setUpConsole();
            channel.report(millisecondsSince(start) < 50 ? "no wait" : "waited");
            platform::os::setBreakChecking(false);
            display::scrollUp(1, 0, 0, 23, 79, 0x07);
            storeText(23, 0, "\xDA\xC4\xBF");
            display::placeCursor(0, 23, 0);
            display::setCursorShape(0x27, 0x07);
            display::scrollUp(1, 0, 0, 23, 79, 0x0F);
            display::setCursorShape(6, 7);
            platform::os::exitProcess(0);
        },
        options);
    EXPECT_EQ(child.awaitResult(), "no wait");
    EXPECT_EQ(child.wait(), 0);
    // Line breaks are CR LF, which the terminal's own output processing turns
    // into CR CR LF.
    EXPECT_NE(child.output().find("\r\r\n+-+\r\r\n"), std::string::npos);
    EXPECT_EQ(child.output().find('\x1b'), std::string::npos);
}

TEST(TerminalConsole, DecodesKeysAsTheyArriveAndDecidesALoneEscapeAfterAShortPause) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        platform::machine::setUpConsole();
        platform::os::setBreakChecking(false);
        channel.report("ready");
        for (;;) {
            const Clock::time_point start = Clock::now();
            if (!keystrokes::keystrokeWaiting(true)) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            const long took = millisecondsSince(start);
            const keystrokes::KeyEntry key = keystrokes::takeKeystroke(true);
            channel.report("key " + hex(key) + (took > 20 ? " waited" : ""));
            if (key == 0x1071) {
                channel.report("rows " + std::to_string(display::lastRowIndex() + 1));
                platform::os::exitProcess(0);
            }
        }
    });
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("\x1b[1;1R");
    ASSERT_EQ(child.awaitResult(), "ready");
    child.send("\x1b[A");
    EXPECT_EQ(child.awaitResult(), "key 4800");
    child.send("\x1b[1;5D");
    EXPECT_EQ(child.awaitResult(), "key 7300");
    child.send("\x1b");
    EXPECT_EQ(child.awaitResult(), "key 011B waited");
    child.send("\x1b[");
    std::this_thread::sleep_for(5ms);
    child.send("B");
    EXPECT_EQ(child.awaitResult().substr(0, 8), "key 5000");
    child.send("\x1bx");
    EXPECT_EQ(child.awaitResult(), "key 2D00");
    // A new size, announced, is read again.
    const winsize larger = {40, 100, 0, 0};
    ioctl(child.master(), TIOCSWINSZ, &larger);
    kill(child.pid(), SIGWINCH);
    child.send("\x03");
    EXPECT_EQ(child.awaitResult(), "key 2E03");
    child.send("q");
    EXPECT_EQ(child.awaitResult(), "key 1071");
    EXPECT_EQ(child.awaitResult(), "rows 40");
    EXPECT_EQ(child.wait(), 0);
}

TEST(TerminalConsole, FlushAndReadKeyThrowsAwayWhatWasTypedAndWaitsForOneWholeKey) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        platform::machine::setUpConsole();
        channel.report("ready");
        channel.awaitCue();
        const Clock::time_point start = Clock::now();
        const uint8_t first = platform::os::flushAndReadKey();
        channel.report("read " + hex(first, 2) + (millisecondsSince(start) >= 80 ? " after waiting" : ""));
        const uint8_t second = platform::os::flushAndReadKey();
        channel.report("read " + hex(second, 2));
        channel.report(waitingKeys());
        platform::os::exitProcess(0);
    });
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("\x1b[1;1R");
    ASSERT_EQ(child.awaitResult(), "ready");
    child.send("zz");
    std::this_thread::sleep_for(50ms);
    child.cue("typed");
    std::this_thread::sleep_for(100ms);
    child.send("k");
    EXPECT_EQ(child.awaitResult(), "read 6B after waiting");
    // Sent before the child empties the input again, it would be thrown away.
    std::this_thread::sleep_for(50ms);
    child.send("\x1b[A");
    EXPECT_EQ(child.awaitResult(), "read 00");
    EXPECT_EQ(child.awaitResult(), "keys");
    EXPECT_EQ(child.wait(), 0);
}

TEST(TerminalConsole, RingsTheBellOnTheTerminal) {
    PtyProcess child([](const ChildChannel& channel) -> int {
        platform::machine::setUpConsole();
        channel.report(platform::linux_host::terminalBell().available() ? "bell" : "no bell");
        platform::linux_host::terminalBell().ring();
        platform::os::exitProcess(0);
    });
    ASSERT_TRUE(child.awaitOutput("\x1b[6n"));
    child.send("\x1b[1;1R");
    EXPECT_EQ(child.awaitResult(), "bell");
    EXPECT_TRUE(child.awaitOutput("\a"));
    EXPECT_EQ(child.wait(), 0);
}

TEST(TerminalConsole, WithoutATerminalNothingIsDrawnNoKeyWaitsAndNothingHangs) {
    const ChildResult result = runDetached([](const ChildChannel& channel) -> int {
        platform::machine::setUpConsole();
        storeText(0, 0, "ab");
        display::scrollUp(1, 0, 0, 23, 79, 0x07);
        display::setCursorShape(0x27, 0x07);
        channel.report(keystrokes::keystrokeWaiting(true) ? "key" : "no key");
        channel.report("read " + hex(platform::os::flushAndReadKey(), 2));
        channel.report(platform::linux_host::terminalBell().available() ? "bell" : "no bell");
        channel.report("columns " + std::to_string(display::currentMode().columns) + " rows " +
                       std::to_string(display::lastRowIndex() + 1));
        platform::os::exitProcess(4);
    });
    EXPECT_EQ(result.lines,
              (std::vector<std::string>{"no key", "read 00", "no bell", "columns 80 rows 25"}));
    EXPECT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 4);
}

}  // namespace
