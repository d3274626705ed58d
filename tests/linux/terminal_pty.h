// A child process with a pseudo-terminal as its controlling terminal (and as
// its standard input, output and error); the test plays the terminal on the
// master side. The child talks to the test through two pipes: results out,
// cues in.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plix_test {

using namespace std::chrono_literals;

class ChildChannel {
public:
    ChildChannel(int results, int cues) : results_(results), cues_(cues) {}
    // One line to the test.
    void report(std::string_view line) const;
    // Waits for the test's next cue line.
    std::string awaitCue() const;

private:
    int results_;
    int cues_;
};

struct PtyOptions {
    winsize size = {25, 80, 0, 0};
    // Set (or, with no value, unset) in the child before its body runs.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment = {
        {"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt},
        {"NO_COLOR", std::nullopt}};
};

class PtyProcess {
public:
    // The body's result is the child's exit code.
    explicit PtyProcess(std::function<int(const ChildChannel&)> body, PtyOptions options = {});
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    pid_t pid() const { return pid_; }
    int master() const { return master_; }

    // Types on the terminal.
    void send(std::string_view bytes) const;
    void cue(std::string_view line) const;
    // The child's next result line; empty after the timeout or the child's end.
    std::string awaitResult(std::chrono::milliseconds timeout = 5s);

    // Reads the terminal's output until `text` appears after what earlier
    // calls matched; false after the timeout.
    bool awaitOutput(std::string_view text, std::chrono::milliseconds timeout = 5s);
    const std::string& output() const { return output_; }
    std::string outputSinceMatch() const { return output_.substr(matched_); }

    // Waits for the child to end (or, with WUNTRACED, to stop), reading its
    // output meanwhile; the wait status.
    int wait(int options = 0, std::chrono::milliseconds timeout = 10s);

    termios modes() const;

private:
    bool readOutput(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int master_ = -1;
    int results_ = -1;
    int cues_ = -1;
    bool ended_ = false;
    std::string output_;
    size_t matched_ = 0;
    std::string resultBuffer_;
};

// The terminal modes that matter to the run.
struct ModeFlags {
    bool canonical;
    bool echo;
    bool signalKeys;
    bool flowControl;
    bool crToNl;
    bool operator==(const ModeFlags&) const = default;
};
ModeFlags modeFlags(const termios& modes);
void PrintTo(const ModeFlags& flags, std::ostream* os);

// A child without a controlling terminal (in a session of its own), run to its
// end: its wait status and result lines.
struct ChildResult {
    int status = -1;
    std::vector<std::string> lines;
};
ChildResult runDetached(const std::function<int(const ChildChannel&)>& body);

// In a child: what the next program on its terminal finds waiting there, read
// until nothing more comes for a moment; each line feed shown as "\\n", so
// that the text fits a result line.
std::string inputLeftOnTerminal();

// Upper-case hexadecimal with leading zeros.
std::string hex(unsigned value, int digits = 4);

}  // namespace plix_test
