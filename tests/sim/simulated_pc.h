// A model of the PC in virtual time, counted in periods of the 1193182 Hz
// timer clock. It implements the platform seam for the services, so a whole
// run of the program, from start-up to the exit, runs inside one test.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/display.h"
#include "platform/machine.h"
#include "platform/timer.h"

namespace sim {

constexpr uint64_t clockRate = platform::timer::inputClockHz;
constexpr uint64_t playerTickPeriods = 2048;
constexpr uint64_t clockTickPeriods = 65536;

// Thrown by the process's exit; carries the exit code (-1: DOS 1's INT 20h).
struct ProcessExit {
    int code;
};

struct ScheduledKey {
    uint64_t time;  // timer periods from the start of the run
    uint16_t entry;
};

struct Config {
    uint8_t dosMajor = 5, dosMinor = 0;
    // Display.
    platform::display::Adapter adapter{platform::display::AdapterKind::Vga,
                                       platform::display::DisplayKind::Analogue, true, 256};
    uint8_t mode = 3, modeColumns = 80, activePage = 0;
    uint8_t lastRowIndex = 24;  // 0: the function is missing
    uint8_t cursorRow = 0, cursorColumn = 0;  // from 0
    uint8_t cursorShapeStart = 6, cursorShapeEnd = 7;
    uint8_t equipment = 0x20;
    // Another program's change of the equipment byte while the run goes on.
    std::optional<uint8_t> equipmentChangedTo;
    uint8_t screenRows = 25, screenColumns = 80;
    // Process.
    uint16_t stdinDevice = 0x81, stdoutDevice = 0x82;  // the console
    bool breakChecking = true;
    std::optional<std::vector<uint8_t>> standardInput;  // bytes, then the end
    bool standardInputFails = false;  // after the bytes: a failed read, not the end
    std::optional<platform::machine::TrapEvent> criticalErrorOnRead;
    std::optional<platform::machine::TrapEvent> criticalErrorOnWrite;
    std::vector<uint16_t> allocationErrors;  // answers to successive allocations
    uint16_t releaseError = 0;
    uint16_t extendedError = 0;
    uint8_t modelByte = 0xFC, keyboardFlags = 0x10;
    std::vector<std::string> environment;
    bool floatingPointInstalls = true;
    bool coprocessor = true;
    bool runStackFits = true;
    std::optional<platform::machine::TrapEvent> trapOnFirstPoll;
    bool divideErrorInProbe = false;
    // Timer: the first interrupt comes this many periods after the start.
    uint64_t firstInterrupt = 30000;
    uint16_t timerReloadAtStart = 0;
    std::vector<ScheduledKey> keys;
    // Virtual time after which a run is stopped as hung.
    uint64_t timeLimit = 60 * clockRate;
};

struct Cell {
    uint8_t character;
    uint8_t attribute;
    bool operator==(const Cell&) const = default;
};

// One change the program made, in order, stamped with the virtual time and
// the number of player ticks run so far.
struct Event {
    uint64_t time;
    uint64_t playerTicks;
    std::string what;
};

struct SpeakerChange {
    uint64_t time;
    uint64_t playerTicks;
    bool on;
    std::optional<uint16_t> divisor;  // none after channel 2 is set up anew
};

// A stretch of time in which the speaker sounded one divisor.
struct Note {
    uint16_t divisor;
    uint64_t startTick, endTick;  // player ticks run when it began and ended
    uint64_t startTime, endTime;
    uint64_t lengthInTicks() const { return endTick - startTick; }
};

class Machine {
public:
    explicit Machine(Config config);
    ~Machine();

    // Runs the program from its entry to its exit; returns the exit code.
    int run();
    // Runs start-up, then `body` in place of the notice program, then the
    // ordinary ending; returns the exit code.
    int runWith(const std::function<void()>& body);

    const Config& config() const { return config_; }
    const std::vector<Event>& events() const { return events_; }
    std::vector<std::string> eventNames() const;
    bool happened(const std::string& what) const;
    const std::string& standardOutput() const { return stdout_; }
    const std::vector<SpeakerChange>& speaker() const { return speaker_; }
    std::vector<Note> notesHeard() const;
    std::vector<uint64_t> pollTicks() const { return pollTicks_; }
    uint64_t passedOnTicks() const { return passedOn_; }
    uint64_t playerTicks() const { return playerTicks_; }
    uint64_t now() const { return now_; }

    Cell cell(uint8_t row, uint8_t column, uint8_t page = 0) const;  // from 1
    std::string rowText(uint8_t row, uint8_t page = 0) const;       // characters of a row
    void fillScreen(Cell cell);
    void setCell(uint8_t row, uint8_t column, Cell cell);

    // Machine state at the end of the run.
    bool cursorHidden() const { return (cursorShape_[0] & 0x20) != 0; }
    std::pair<uint8_t, uint8_t> cursorShape() const { return {cursorShape_[0], cursorShape_[1]}; }
    std::pair<uint8_t, uint8_t> cursorPosition(uint8_t page = 0) const;  // from 1
    bool speakerOn() const { return speakerGate_; }
    uint32_t timerReload() const { return reload_ == 0 ? 65536 : reload_; }
    bool timerHooked() const { return hooked_ != nullptr; }
    bool interruptsEnabled() const { return interruptsOn_; }
    bool timerMasked() const { return masked_; }
    bool breakChecking() const { return breakChecking_; }
    bool queueBlockHeld() const { return blockHeld_; }
    const std::map<int, std::string>& vectors() const { return vectors_; }
    const std::map<int, std::string>& startVectors() const { return startVectors_; }
    size_t keysWaiting() const { return buffer_.size() + (keys_.size() - nextKey_); }
    size_t keyboardBufferSize() const { return buffer_.size(); }
    size_t standardInputRead() const { return stdinPos_; }
    const std::vector<std::tuple<uint8_t, uint8_t, uint8_t>>& stores() const { return stores_; }
    uint8_t equipment() const { return equipment_; }

    // The seam's implementation reaches the machine through these.
    static Machine& current();
    void record(std::string what);
    void advanceTo(uint64_t time);
    void waitForInterrupt();
    void raiseTrap(const platform::machine::TrapEvent& event);
    void deliverKeys();
    void interrupt();
    void notePoll();
    void speakerChanged();

    Config config_;
    std::vector<Event> events_;
    std::string stdout_;
    std::vector<SpeakerChange> speaker_;
    std::vector<uint64_t> pollTicks_;
    uint64_t now_ = 0;
    uint64_t nextInterrupt_ = 0;
    uint64_t playerTicks_ = 0;
    uint64_t passedOn_ = 0;
    uint64_t clockTicks_ = 0;

    // Display.
    std::vector<std::vector<Cell>> pages_;
    std::vector<std::pair<uint8_t, uint8_t>> cursors_;  // per page, from 0
    uint8_t cursorShape_[2] = {6, 7};
    uint8_t shownPage_ = 0;
    uint8_t equipment_ = 0;
    std::optional<uint8_t> startEquipment_;  // as the first detection found it
    uint8_t border_ = 0;

    // Timer and speaker.
    void (*hooked_)() = nullptr;
    uint16_t reload_ = 0;
    bool interruptsOn_ = true;
    bool masked_ = false;
    bool pendingInterrupt_ = false;
    bool inHandler_ = false;
    bool acknowledged_ = false;
    bool speakerGate_ = false;
    std::optional<uint16_t> divisor_;

    // Keyboard, input, process.
    std::vector<ScheduledKey> keys_;
    size_t nextKey_ = 0;
    std::vector<uint16_t> buffer_;
    size_t stdinPos_ = 0;
    bool breakChecking_ = true;
    bool blockHeld_ = false;
    uint8_t block_[256] = {};
    size_t allocations_ = 0;
    bool firstPollDone_ = false;
    std::vector<std::tuple<uint8_t, uint8_t, uint8_t>> stores_;  // row, column, count (from 0)

    // Vectors: a name for what each one holds.
    std::map<int, std::string> vectors_;
    std::map<int, std::string> startVectors_;
    std::map<int, std::string> saved_;
    std::string savedClockTick_;
    platform::machine::TrapHandler divideHandler_ = nullptr;
    platform::machine::TrapHandler runtimeHandler_ = nullptr;
    platform::machine::TrapHandler floatingHandler_ = nullptr;
};

}  // namespace sim
