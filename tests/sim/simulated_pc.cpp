/*
 * Drives one run of a program in virtual time, which moves forward in interrupt() and advanceTo(),
 * so keys, ticks and speaker changes fall at exact, repeatable moments. runWith() carries a run
 * from start-up to the ProcessExit exception that ends it, while code behind the platform seam
 * reaches the live machine through current(). Changes are logged with the time and tick count, and
 * the queries afterwards read those logs and the screen pages. Breaking a hardware rule throws
 * from fault(), which runWith() does not catch.
 */
#include "sim/simulated_pc.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "lifecycle/program_lifecycle.h"
#include "notice/notice_program.h"
#include "platform/os.h"
#include "platform/keystrokes.h"
#include "platform/timer.h"

namespace sim {

namespace {

Machine* running = nullptr;

constexpr int interruptsAtStart[] = {0x00, 0x02, 0x04, 0x08, 0x09, 0x1C, 0x24, 0x34, 0x35,
                                     0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E,
                                     0x75, 0xEF, 0xF0};
constexpr size_t keyboardBufferCapacity = 15;
constexpr size_t pageCount = 8;

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

[[noreturn]] void fault(const std::string& what) { throw std::logic_error("simulated PC: " + what); }

}  // namespace

Machine::Machine(Config config) : config_(std::move(config)) {
    // deliverKeys() walks the list with a single index, so it must be in time order; the stable
    // sort keeps keys with equal times as listed.
    std::stable_sort(config_.keys.begin(), config_.keys.end(),
                     [](const ScheduledKey& a, const ScheduledKey& b) { return a.time < b.time; });
    keys_ = config_.keys;
    pages_.assign(pageCount, std::vector<Cell>(size_t{config_.screenRows} * config_.screenColumns,
                                                Cell{' ', 0x07}));
    cursors_.assign(pageCount, {config_.cursorRow, config_.cursorColumn});
    cursorShape_[0] = config_.cursorShapeStart;
    cursorShape_[1] = config_.cursorShapeEnd;
    shownPage_ = config_.activePage;
    equipment_ = config_.equipment;
    breakChecking_ = config_.breakChecking;
    nextInterrupt_ = config_.firstInterrupt;
    reload_ = config_.timerReloadAtStart;
    for (int number : interruptsAtStart) vectors_[number] = "start:" + hex2(unsigned(number));
    startVectors_ = vectors_;
    running = this;
}

Machine::~Machine() {
    if (running == this) running = nullptr;
}

Machine& Machine::current() {
    if (running == nullptr) fault("no machine");
    return *running;
}

int Machine::run() {
    return runWith([] { NoticeProgram::run(); });
}

// The run as the programs' main composes it, with `body` in place of the
// notice program.
int Machine::runWith(const std::function<void()>& body) {
    // Keys due at time 0 must be in the buffer before start-up runs, as no interrupt has delivered
    // them yet.
    deliverKeys();
    try {
        ProgramLifecycle::prepareProcess();
        ProgramLifecycle::prepareConsole();
        ProgramLifecycle::prepareSound();
        body();
        ProgramLifecycle::endProgram();
    } catch (const ProcessExit& exit) {
        return exit.code;
    }
}

void Machine::record(std::string what) { events_.push_back({now_, playerTicks_, std::move(what)}); }

std::vector<std::string> Machine::eventNames() const {
    std::vector<std::string> names;
    for (const Event& event : events_) names.push_back(event.what);
    return names;
}

bool Machine::happened(const std::string& what) const {
    return std::any_of(events_.begin(), events_.end(),
                       [&](const Event& event) { return event.what == what; });
}

void Machine::deliverKeys() {
    while (nextKey_ < keys_.size() && keys_[nextKey_].time <= now_) {
        // A key that finds 15 entries waiting is lost: the index moves past it all the same, so it
        // is not retried later.
        if (buffer_.size() < keyboardBufferCapacity) buffer_.push_back(keys_[nextKey_].entry);
        ++nextKey_;
    }
}

void Machine::interrupt() {
    now_ = nextInterrupt_;
    // The next due time uses the reload value in force before the handler runs. With 2048, an
    // interrupt at 30000 puts the next at 32048; 0 stands for 65536.
    nextInterrupt_ = now_ + (reload_ == 0 ? 65536 : reload_);
    if (now_ > config_.timeLimit) fault("the run did not end in time");
    deliverKeys();
    if (masked_) fault("a timer interrupt fell due while it was masked");
    if (hooked_ == nullptr) {
        ++clockTicks_;
        return;
    }
    // Counted before the handler runs, so whatever the first tick changes is stamped with tick 1,
    // not 0.
    ++playerTicks_;
    inHandler_ = true;
    acknowledged_ = false;
    hooked_();
    inHandler_ = false;
    if (!acknowledged_) fault("the timer interrupt was not acknowledged");
}

void Machine::waitForInterrupt() {
    // The caller must arrive with interrupts off and gets them back off; they are on just while
    // the tick is taken.
    if (interruptsOn_) fault("waiting for a tick with interrupts enabled");
    interruptsOn_ = true;
    interrupt();
    interruptsOn_ = false;
}

void Machine::advanceTo(uint64_t time) {
    while (nextInterrupt_ <= time) interrupt();
    now_ = time;
    deliverKeys();
}

void Machine::raiseTrap(const platform::machine::TrapEvent& event) {
    using platform::machine::TrapKind;
    platform::machine::TrapHandler handler = runtimeHandler_;
    if (event.kind == TrapKind::DivideError) handler = divideHandler_;
    if (event.kind >= TrapKind::FloatingInvalid && event.kind <= TrapKind::FloatingDenormal) {
        handler = floatingHandler_;
    }
    record("trap");
    if (handler == nullptr) fault("a trap with no handler installed");
    handler(event);
}

void Machine::notePoll() {
    pollTicks_.push_back(playerTicks_);
    if (!firstPollDone_) {
        // Set before the trap is raised, so a poll made while the trap is being handled cannot
        // raise it again.
        firstPollDone_ = true;
        if (config_.trapOnFirstPoll) raiseTrap(*config_.trapOnFirstPoll);
    }
}

std::vector<Note> Machine::notesHeard() const {
    std::vector<Note> notes;
    std::optional<Note> sounding;
    for (const SpeakerChange& change : speaker_) {
        // Each change closes the sounding note, even if it only brings a new divisor. Divisor 1988
        // at tick 1 and 2386 at tick 34 make a 33-tick note and start the next without a gap.
        if (sounding) {
            sounding->endTick = change.playerTicks;
            sounding->endTime = change.time;
            notes.push_back(*sounding);
            sounding.reset();
        }
        if (change.on && change.divisor) {
            sounding = Note{*change.divisor, change.playerTicks, 0, change.time, 0};
        }
    }
    if (sounding) fault("the speaker still sounds after the exit");
    return notes;
}

Cell Machine::cell(uint8_t row, uint8_t column, uint8_t page) const {
    // Row 2, column 1 of an 80-column screen is index 80. Column 81 is not caught; it reads the
    // next row.
    return pages_.at(page).at(size_t(row - 1) * config_.screenColumns + size_t(column - 1));
}

std::string Machine::rowText(uint8_t row, uint8_t page) const {
    std::string text;
    for (uint8_t column = 1; column <= config_.screenColumns; ++column) {
        text += static_cast<char>(cell(row, column, page).character);
    }
    return text;
}

void Machine::fillScreen(Cell filler) {
    for (auto& page : pages_) std::fill(page.begin(), page.end(), filler);
}

void Machine::setCell(uint8_t row, uint8_t column, Cell value) {
    pages_[0][size_t(row - 1) * config_.screenColumns + size_t(column - 1)] = value;
}

std::pair<uint8_t, uint8_t> Machine::cursorPosition(uint8_t page) const {
    return {static_cast<uint8_t>(cursors_.at(page).first + 1),
            static_cast<uint8_t>(cursors_.at(page).second + 1)};
}

void Machine::speakerChanged() {
    // A snapshot of the gate and divisor, so both must be updated before the call.
    speaker_.push_back({now_, playerTicks_, speakerGate_, divisor_});
}

}  // namespace sim
