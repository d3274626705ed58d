// The host on a real console: cells written to and read back from a screen
// buffer of the console, and keys written into its input buffer and polled.
// Runs with a console attached (the test command starts it in a terminal).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/keystrokes.h"
#include "platform/os.h"
#include "platform/windows/cell_screen.h"
#include "platform/windows/console.h"

namespace {

using platform::display::Cell;
using platform::windows_host::CellScreen;
using platform::windows_host::console;

// As wide as the screen of kGeometry, so a full row of the buffer is a full row of the screen.
constexpr SHORT kWidth = 80;
// Taller than a new screen buffer's window.
constexpr SHORT kHeight = 160;
// The screen: rows 20 to 44 of the buffer, below 20 rows of scrollback and
// above 5 rows more.
constexpr platform::windows_host::ScreenGeometry kGeometry{20, 0, 25, 80};
// Differs from the 0x07 that write() gives its rows, so a cell blanked by a scroll can be told
// from one that was blank before.
constexpr WORD kConsoleColours = 0x1E;

// Gives a test a screen buffer of its own in which row n holds the text "row n". After a scroll,
// the label found on a row tells which row moved there.
class ScreenBuffer : public testing::Test {
protected:
    void SetUp() override {
        buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        ASSERT_NE(buffer_, INVALID_HANDLE_VALUE) << "no console";
        // The buffer must have its full height before the loop below writes down to row 159.
        ASSERT_TRUE(SetConsoleScreenBufferSize(buffer_, {kWidth, kHeight}));
        for (SHORT row = 0; row < kHeight; ++row) {
            write(row, "row " + std::to_string(row));
        }
    }
    void TearDown() override { CloseHandle(buffer_); }

    // Blanks the row first in both characters and attributes, so a shorter text leaves nothing of
    // a longer one behind.
    void write(SHORT row, const std::string& text) {
        DWORD done = 0;
        const DWORD width = kWidth;
        FillConsoleOutputCharacterW(buffer_, L' ', width, {0, row}, &done);
        FillConsoleOutputAttribute(buffer_, 0x07, width, {0, row}, &done);
        WriteConsoleOutputCharacterA(buffer_, text.c_str(), static_cast<DWORD>(text.size()), {0, row}, &done);
    }
    // Reads a row without its trailing spaces. On a blank row find_last_not_of gives npos, and
    // adding 1 wraps it to 0, so the result is the empty string.
    std::string text(SHORT row) {
        char characters[kWidth + 1] = {};
        DWORD done = 0;
        ReadConsoleOutputCharacterA(buffer_, characters, kWidth, {0, row}, &done);
        std::string line(characters, done);
        return line.substr(0, line.find_last_not_of(' ') + 1);
    }
    // The region's edges are inclusive, so equal corners ask for one cell, glyph and attributes
    // together.
    CHAR_INFO cell(SHORT row, SHORT column) {
        CHAR_INFO found{};
        SMALL_RECT region{column, row, column, row};
        ReadConsoleOutputW(buffer_, &found, {1, 1}, {0, 0}, &region);
        return found;
    }
    // In the buffer's coordinates, not the screen's: row 3 of the screen is row 23 here.
    COORD cursor() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(buffer_, &info);
        return info.dwCursorPosition;
    }

    HANDLE buffer_ = INVALID_HANDLE_VALUE;
};

TEST_F(ScreenBuffer, CellsGoToTheirPlaceWithGlyphsAndAttributesAndTheCursorAfterThem) {
    CellScreen screen(buffer_, kGeometry, kConsoleColours);
    const Cell cells[] = {{0xDA, 0x0F}, {0x10, 0x8F}, {'A', 0x1F}};
    // Screen row 3 is buffer row 20 + 3 = 23, and the three cells take columns 10 to 12, which
    // leaves the cursor on column 13.
    screen.store(3, 10, cells, 3);
    EXPECT_EQ(cell(23, 10).Char.UnicodeChar, L'\u250C');
    EXPECT_EQ(cell(23, 10).Attributes, 0x0F);
    EXPECT_EQ(cell(23, 11).Char.UnicodeChar, L'\u25BA');
    EXPECT_EQ(cell(23, 11).Attributes, 0x8F);
    EXPECT_EQ(cell(23, 12).Char.UnicodeChar, L'A');
    EXPECT_EQ(cell(23, 13).Char.UnicodeChar, L' ');
    EXPECT_EQ(cursor().X, 13);
    EXPECT_EQ(cursor().Y, 23);

    // A run that reaches the last column leaves the cursor on it.
    screen.store(4, 78, cells, 2);
    EXPECT_EQ(cell(24, 79).Char.UnicodeChar, L'\u25BA');
    EXPECT_EQ(cursor().X, 79);
    EXPECT_EQ(cursor().Y, 24);
}

TEST_F(ScreenBuffer, AScrollFromTheTopMovesTheTopRowIntoTheScrollbackAndLeavesTheLastRow) {
    CellScreen screen(buffer_, kGeometry, kConsoleColours);
    // One row up, over screen rows 0 to 23, which are buffer rows 20 to 43. As the region starts
    // at the screen's top, the scrollback above moves too: rows 1 to 43 go up by one and row 43 is
    // blanked.
    screen.scrollUp(1, 0, 23);
    EXPECT_EQ(text(0), "row 1") << "the oldest row of the scrollback is the one lost";
    EXPECT_EQ(text(19), "row 20") << "the screen's top row is in the scrollback";
    EXPECT_EQ(text(20), "row 21");
    EXPECT_EQ(text(42), "row 43");
    EXPECT_EQ(text(43), "") << "the text window's last row is blank";
    EXPECT_EQ(cell(43, 0).Attributes, kConsoleColours) << "in the console's own colours";
    EXPECT_EQ(text(44), "row 44") << "the screen's last row is never written";
    EXPECT_EQ(text(45), "row 45");
}

TEST_F(ScreenBuffer, AScrollBelowTheTopAndAClearStayOnTheScreen) {
    CellScreen screen(buffer_, kGeometry, kConsoleColours);
    // Screen row 5 is buffer row 25, so rows 25 to 43 take part: the text "row 25" is lost, and
    // row 24 and the scrollback stay where they are.
    screen.scrollUp(1, 5, 23);
    EXPECT_EQ(text(24), "row 24");
    EXPECT_EQ(text(25), "row 26");
    EXPECT_EQ(text(43), "");
    EXPECT_EQ(text(44), "row 44");

    // A count of zero blanks the whole region, here buffer rows 20 to 43, instead of moving it.
    screen.scrollUp(0, 0, 23);
    EXPECT_EQ(text(19), "row 19") << "a clear leaves the scrollback alone";
    EXPECT_EQ(text(20), "");
    EXPECT_EQ(text(43), "");
    EXPECT_EQ(cell(30, 5).Attributes, kConsoleColours);
    EXPECT_EQ(text(44), "row 44");
}

// The keys, on the console's own input buffer.
class ConsoleInput : public testing::Test {
protected:
    // The console as a shell that reads virtual-terminal input leaves it.
    static void SetUpTestSuite() {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        GetConsoleMode(input, &mode);
        SetConsoleMode(input, mode | ENABLE_VIRTUAL_TERMINAL_INPUT);
        // Read after the virtual-terminal flag is set and before setUp() changes the mode, so this
        // is the state that putBack() has to restore.
        GetConsoleMode(input, &foundMode);
        console().setUp();
        platform::os::setBreakChecking(false);
    }
    // Static, since it is filled once for the suite and compared in the last test, which runs on
    // another fixture object.
    static inline DWORD foundMode = 0;

    void SetUp() override {
        ASSERT_NE(console().input(), nullptr) << "standard input is not the console";
        // Drops events left by an earlier test or typed at the console, which would upset the
        // counts of eventsLeft().
        FlushConsoleInputBuffer(console().input());
    }

    // The repeat count is 1 and the control-key state 0, even for a key typed after Shift: the
    // capital comes from the character given, not from the state.
    static INPUT_RECORD key(bool down, WORD virtualKey, WORD scan, wchar_t character) {
        INPUT_RECORD event{};
        event.EventType = KEY_EVENT;
        event.Event.KeyEvent = {down ? TRUE : FALSE, 1, virtualKey, scan, {character}, 0};
        return event;
    }
    static INPUT_RECORD focus() {
        INPUT_RECORD event{};
        event.EventType = FOCUS_EVENT;
        return event;
    }
    // A failed ASSERT here ends this helper, not the test that called it, which goes on to its own
    // checks.
    void type(std::initializer_list<INPUT_RECORD> events) {
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(console().input(), events.begin(), static_cast<DWORD>(events.size()),
                                       &written));
        ASSERT_EQ(written, events.size());
    }
    // Counts unread events of all kinds, so releases and focus changes are included.
    DWORD eventsLeft() {
        DWORD count = 0;
        GetNumberOfConsoleInputEvents(console().input(), &count);
        return count;
    }
};

TEST_F(ConsoleInput, APollReadsOnlyTheEventsUpToTheKeyItTakes) {
    using namespace platform::keystrokes;
    // Seven events: the first poll drops the release, the focus change and Shift, which leaves 4
    // with the A still unread. Taking the A leaves 3. Taking F1 first passes over the release of A
    // and leaves 1, the release of F1, which the last poll drops.
    type({key(false, 'Q', 0x10, L'q'), focus(), key(true, VK_SHIFT, 0x2A, 0), key(true, 'A', 0x1E, L'A'),
          key(false, 'A', 0x1E, L'A'), key(true, VK_F1, 0x3B, 0), key(false, VK_F1, 0x3B, 0)});
    ASSERT_TRUE(keystrokeWaiting(false));
    EXPECT_EQ(eventsLeft(), 4u) << "the key waits unread; what came before it is dropped";
    ASSERT_TRUE(keystrokeWaiting(false));
    // The scan code is in the high byte and the character in the low one: 1Eh and 41h. F1 has no
    // character, so its low byte is 0.
    EXPECT_EQ(takeKeystroke(false), 0x1E41);
    EXPECT_EQ(eventsLeft(), 3u) << "only the key taken is read";
    EXPECT_EQ(takeKeystroke(false), 0x3B00);
    EXPECT_EQ(eventsLeft(), 1u);
    EXPECT_FALSE(keystrokeWaiting(false));
    EXPECT_EQ(eventsLeft(), 0u);
}

TEST_F(ConsoleInput, NoKeyWaitingWhenOnlyReleasesAndModifiersAre) {
    type({key(true, VK_CONTROL, 0x1D, 0), key(false, VK_CONTROL, 0x1D, 0)});
    EXPECT_FALSE(platform::keystrokes::keystrokeWaiting(false));
    EXPECT_FALSE(platform::keystrokes::keystrokeWaiting(false));
}

TEST_F(ConsoleInput, ControlCSentAsAControlEventIsTheKeyWhileTheKeyboardIsRead) {
    // Checked before the event is sent, because a Ctrl+C that no handler takes ends the process by
    // default.
    ASSERT_TRUE(console().keyboardRead());
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // The control event is delivered on another thread, so its arrival is awaited in steps of 10
    // ms, for about 2 seconds at most.
    for (int waited = 0; waited < 200 && !console().controlCWaiting(); ++waited) {
        Sleep(10);
    }
    ASSERT_TRUE(platform::keystrokes::keystrokeWaiting(false));
    EXPECT_EQ(platform::keystrokes::takeKeystroke(false), 0x2E03);
    // One control event gives one key: taking it leaves none waiting.
    EXPECT_FALSE(platform::keystrokes::keystrokeWaiting(false));
}

TEST_F(ConsoleInput, BreakCheckingIsTheConsolesProcessedInputAndKeysComeAsKeyEvents) {
    DWORD mode = 0;
    GetConsoleMode(console().input(), &mode);
    EXPECT_EQ(mode & ENABLE_PROCESSED_INPUT, 0u);
    // SetUpTestSuite() had set this flag, so setUp() must have cleared it. With it on, keys such
    // as the arrows would arrive as escape sequences.
    EXPECT_EQ(mode & ENABLE_VIRTUAL_TERMINAL_INPUT, 0u);
    EXPECT_FALSE(platform::os::breakChecking());
}

// Last: the console is put back for good.
TEST_F(ConsoleInput, TheConsoleIsPutBackAsFoundAndStaysSo) {
    // The suite's set-up is not run again between tests, so a test placed after this one would
    // find the console already put back.
    console().putBack();
    DWORD mode = 0;
    GetConsoleMode(console().input(), &mode);
    EXPECT_EQ(mode, foundMode);
    EXPECT_FALSE(console().keyboardRead()) << "Ctrl+C is no key any more";
    platform::os::setBreakChecking(false);
    GetConsoleMode(console().input(), &mode);
    EXPECT_EQ(mode, foundMode) << "changed again after it was put back";
}

}  // namespace
