/*
 * Runs a test's body in a forked child, on a new pseudo-terminal or in a session without one, and
 * lets the parent follow it. Results and cues cross pipes as lines ended by a line feed, and the
 * reading side joins the pieces until a line is whole. While the parent waits on a pseudo-terminal
 * child it also drains the terminal, since a child that filled its buffer would block. That output
 * gathers in one string with a mark behind the last match, so texts must be awaited in the order
 * they appear.
 */
#include "terminal_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace plix_test {
namespace {

using Clock = std::chrono::steady_clock;

// A write may take only part of the bytes, so it goes on with the rest, and starts again after a
// signal. Any other error drops what is left without telling the caller.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

// Rounds up, so that 0.4 ms left becomes 1 and not a poll that returns at once. A passed deadline
// gives 0, because poll takes a negative timeout as waiting for ever.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(left < 0 ? 0 : left);
}

}  // namespace

void ChildChannel::report(std::string_view line) const {
    writeAll(results_, std::string(line) + "\n");
}

std::string ChildChannel::awaitCue() const {
    std::string line;
    char c = 0;
    // One byte at a time, so that nothing after the line feed is taken from the next cue. A closed
    // pipe ends the line early, perhaps empty.
    while (read(cues_, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

PtyProcess::PtyProcess(std::function<int(const ChildChannel&)> body, PtyOptions options) {
    int results[2];
    int cues[2];
    if (pipe2(results, O_CLOEXEC) != 0 || pipe2(cues, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    pid_ = forkpty(&master_, nullptr, nullptr, &options.size);
    if (pid_ == 0) {
        close(results[0]);
        // If the child kept this writing end, awaitCue would not see the pipe close when the
        // parent goes.
        close(cues[1]);
        for (const auto& [name, value] : options.environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        _exit(body(ChildChannel(results[1], cues[0])));
    }
    // With the parent's copy closed, the result pipe ends once the last writer in the child is
    // gone.
    close(results[1]);
    close(cues[0]);
    results_ = results[0];
    cues_ = cues[1];
    if (pid_ < 0) {
        ADD_FAILURE() << "forkpty";
    }
}

PtyProcess::~PtyProcess() {
    // A child already waited for is left alone, as its process id may belong to another process by
    // now.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, results_, cues_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void PtyProcess::send(std::string_view bytes) const {
    writeAll(master_, bytes);
}

void PtyProcess::cue(std::string_view line) const {
    writeAll(cues_, std::string(line) + "\n");
}

bool PtyProcess::readOutput(std::chrono::milliseconds timeout) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
        return false;
    }
    char bytes[4096];
    const ssize_t count = read(master_, bytes, sizeof bytes);
    // Polling a closed terminal returns at once, so the pause keeps the callers' loops from
    // spinning until their deadline.
    if (count <= 0) {
        // The child side is closed; nothing more will come.
        std::this_thread::sleep_for(timeout);
        return false;
    }
    output_.append(bytes, static_cast<size_t>(count));
    return true;
}

std::string PtyProcess::awaitResult(std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // One read can bring several lines: from "a\nb\n" this call returns "a", and the next
        // finds "b" without reading.
        const size_t end = resultBuffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = resultBuffer_.substr(0, end);
            resultBuffer_.erase(0, end + 1);
            return line;
        }
        pollfd ready[2] = {{results_, POLLIN, 0}, {master_, POLLIN, 0}};
        if (poll(ready, 2, millisecondsUntil(deadline)) <= 0) {
            return {};
        }
        if ((ready[1].revents & POLLIN) != 0) {
            readOutput(0ms);
        }
        // A hang-up can come with lines still in the pipe, so it is read until a read gives
        // nothing.
        if ((ready[0].revents & (POLLIN | POLLHUP)) != 0) {
            char bytes[256];
            const ssize_t count = read(results_, bytes, sizeof bytes);
            if (count <= 0) {
                return {};
            }
            resultBuffer_.append(bytes, static_cast<size_t>(count));
        }
    }
}

bool PtyProcess::awaitOutput(std::string_view text, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const size_t found = output_.find(text, matched_);
        if (found != std::string::npos) {
            matched_ = found + text.size();
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        readOutput(std::chrono::milliseconds(millisecondsUntil(deadline)));
    }
}

int PtyProcess::wait(int options, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(pid_, &status, WNOHANG | options);
        if (result == pid_) {
            // A stopped child has not ended, so the destructor must still kill it.
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                ended_ = true;
                // Collects what the child wrote just before it ended, until 20 ms bring nothing.
                while (readOutput(20ms)) {
                }
            }
            return status;
        }
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "the child neither ended nor stopped";
            return -1;
        }
        readOutput(10ms);
    }
}

termios PtyProcess::modes() const {
    termios modes{};
    tcgetattr(master_, &modes);
    return modes;
}

ChildResult runDetached(const std::function<int(const ChildChannel&)>& body) {
    int results[2];
    int unusedCues[2];
    if (pipe2(results, O_CLOEXEC) != 0 || pipe2(unusedCues, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(results[0]);
        // The new session has no controlling terminal.
        setsid();
        // Out of the test's own output.
        dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
        _exit(body(ChildChannel(results[1], unusedCues[0])));
    }
    close(results[1]);
    close(unusedCues[0]);
    close(unusedCues[1]);
    ChildResult result;
    std::string text;
    char bytes[256];
    ssize_t count = 0;
    // Reading comes before waiting: a child blocked on a full pipe would not end.
    while ((count = read(results[0], bytes, sizeof bytes)) > 0) {
        text.append(bytes, static_cast<size_t>(count));
    }
    close(results[0]);
    waitpid(pid, &result.status, 0);
    // Text after the last line feed is dropped.
    for (size_t start = 0, end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        result.lines.push_back(text.substr(start, end - start));
    }
    return result;
}

ModeFlags modeFlags(const termios& modes) {
    // The values follow the order of the members of ModeFlags.
    return {(modes.c_lflag & ICANON) != 0, (modes.c_lflag & ECHO) != 0, (modes.c_lflag & ISIG) != 0,
            (modes.c_iflag & IXON) != 0, (modes.c_iflag & ICRNL) != 0};
}

void PrintTo(const ModeFlags& flags, std::ostream* os) {
    *os << "{canonical " << flags.canonical << ", echo " << flags.echo << ", signal keys " << flags.signalKeys
        << ", flow control " << flags.flowControl << ", CR to NL " << flags.crToNl << "}";
}

std::string inputLeftOnTerminal() {
    std::string left;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    while (poll(&ready, 1, 200) > 0) {
        char bytes[16];
        const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count <= 0) {
            break;
        }
        for (ssize_t i = 0; i < count; ++i) {
            left += bytes[i] == '\n' ? std::string("\\n") : std::string(1, bytes[i]);
        }
    }
    return left;
}

std::string hex(unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(digits), '0');
    // Fills from the right and drops higher digits: 0x183 in two digits gives "83".
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        text[static_cast<size_t>(i)] = kDigits[value & 0xF];
    }
    return text;
}

}  // namespace plix_test
