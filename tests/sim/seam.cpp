// The platform seam on the simulated PC.
#include <stdexcept>

#include "platform/display.h"
#include "platform/os.h"
#include "platform/keystrokes.h"
#include "platform/machine.h"
#include "platform/timer.h"
#include "sim/simulated_pc.h"

using sim::Machine;

namespace {

// The seam's functions are free functions without a machine argument, so they reach the simulated
// PC through the current one. Their state lives there, not in this file, and a machine must be
// current before any of them is called.
Machine& pc() { return Machine::current(); }

// Reports a broken calling rule or an impossible request by the program under test. The exception
// leaves the seam at once, so code after a failed check can rely on it.
[[noreturn]] void fault(const std::string& what) { throw std::logic_error("simulated PC: " + what); }

std::string number(unsigned value) { return std::to_string(value); }

void saveVector(int number) { pc().saved_[number] = pc().vectors_[number]; }
// Throws if the vector was never saved, so restoring without an earlier install shows up as an
// error. The saved copy is kept.
void restoreVector(int number) { pc().vectors_[number] = pc().saved_.at(number); }

}  // namespace

namespace platform::os {

Version version() { return {pc().config_.dosMajor, pc().config_.dosMinor}; }
void shrinkProgramBlock() { pc().record("shrink program block"); }
// Handle 0 is standard input; any other handle gets the answer for standard output.
uint16_t deviceInformation(uint8_t handle) {
    return handle == 0 ? pc().config_.stdinDevice : pc().config_.stdoutDevice;
}
bool breakChecking() { return pc().breakChecking_; }
void setBreakChecking(bool on) {
    pc().breakChecking_ = on;
    pc().record(on ? "break checking on" : "break checking off");
}

namespace {
// Raises the configured critical error once. The event is copied and cleared before the trap is
// raised, so that a write made while it is being handled does not raise it again. True means the
// caller must drop its output.
bool deviceWriteFails() {
    auto& failure = pc().config_.criticalErrorOnWrite;
    if (!failure) return false;
    const machine::TrapEvent event = *failure;
    failure.reset();
    pc().raiseTrap(event);
    return true;
}
}  // namespace

void writeCharacter(uint8_t character) {
    if (deviceWriteFails()) return;
    pc().stdout_ += static_cast<char>(character);
}

// When the device fails, the whole block is lost; no part of it reaches the output.
void writeBytes(const uint8_t* bytes, uint16_t count) {
    if (deviceWriteFails()) return;
    pc().stdout_.append(reinterpret_cast<const char*>(bytes), count);
}

// Checks in a fixed order: a pending critical error comes first and is used up, then the input
// must have been given, then its bytes are handed out one by one.
ReadResult readStdinByte() {
    Machine& m = pc();
    m.notePoll();
    if (m.config_.criticalErrorOnRead) {
        const machine::TrapEvent event = *m.config_.criticalErrorOnRead;
        m.config_.criticalErrorOnRead.reset();
        m.raiseTrap(event);
        return {ReadStatus::Failed, 0};
    }
    if (!m.config_.standardInput) fault("standard input read but not given");
    const std::vector<uint8_t>& input = *m.config_.standardInput;
    if (m.stdinPos_ < input.size()) return {ReadStatus::Byte, input[m.stdinPos_++]};
    // The configured failure shows only after the given bytes are used up; without it the same
    // point reads as the end of input.
    return {m.config_.standardInputFails ? ReadStatus::Failed : ReadStatus::End, 0};
}

// Keys already in the buffer are thrown away, then simulated time jumps to the next scripted key
// until one has arrived.
uint8_t flushAndReadKey() {
    Machine& m = pc();
    m.buffer_.clear();
    m.record("flush keyboard and await key");
    while (m.buffer_.empty()) {
        // Without this check the loop would have no key to wait for.
        if (m.nextKey_ >= m.keys_.size()) fault("awaits a key that never comes");
        // A key whose time has already passed must not turn the clock back, hence the later of the
        // two times.
        m.advanceTo(std::max(m.now_, m.keys_[m.nextKey_].time));
    }
    const uint16_t entry = m.buffer_.front();
    m.buffer_.erase(m.buffer_.begin());
    // The low byte alone is returned, so an entry of 1C0Dh gives 0Dh.
    return static_cast<uint8_t>(entry & 0xFF);
}

Allocation allocate(uint16_t paragraphs) {
    Machine& m = pc();
    if (paragraphs != 16) fault("unexpected allocation size");
    const auto& answers = m.config_.allocationErrors;
    // Answers are used in order of the calls, and calls beyond the list succeed. With {8, 0} the
    // first request fails with 8 and the second gets the block. Failed requests count too.
    const uint16_t error = m.allocations_ < answers.size() ? answers[m.allocations_] : 0;
    ++m.allocations_;
    m.record("allocate " + number(error));
    if (error != 0) return {nullptr, error};
    if (m.blockHeld_) fault("the queue block was obtained twice");
    m.blockHeld_ = true;
    return {m.block_, 0};
}

uint16_t release(uint8_t* block) {
    Machine& m = pc();
    if (block != m.block_ || !m.blockHeld_) fault("a block given back that is not held");
    m.record("release " + number(m.config_.releaseError));
    // A failed release leaves the block held, so it may be given back again but not allocated
    // anew.
    if (m.config_.releaseError == 0) m.blockHeld_ = false;
    return m.config_.releaseError;
}

void resetDisks() { pc().record("reset disks"); }
uint16_t extendedError() { return pc().config_.extendedError; }

void exitProcess(uint8_t code) {
    pc().record("exit " + number(code));
    // Thrown so that control never returns to the caller, as a real process exit would not.
    throw sim::ProcessExit{code};
}

void exitWithoutCode() {
    pc().record("exit through INT 20h");
    // The value -1 lies outside the range of an 8-bit exit code and so marks an exit without one.
    throw sim::ProcessExit{-1};
}

}  // namespace platform::os

namespace platform::machine {

Probe probe() {
    if (pc().config_.divideErrorInProbe) pc().raiseTrap({TrapKind::DivideError, false, 0, false});
    return {pc().config_.modelByte, pc().config_.keyboardFlags};
}

void installEarlyDivideTrap(TrapHandler handler) {
    // Slot 100h lies beyond the 256 real vectors. installRuntimeTraps later saves vector 00h in
    // its own slot, and DOS's vector would be lost if both used the same one.
    pc().saved_[0x100] = pc().vectors_[0x00];  // DOS's own divide-error vector
    pc().vectors_[0x00] = "early divide trap";
    pc().divideHandler_ = handler;
    pc().record("install early divide trap");
}

// Clears divideHandler_ whichever install set it, so it belongs after restoreRuntimeTraps, which
// puts the early trap's vector back.
void restoreDosDivideTrap() {
    pc().vectors_[0x00] = pc().saved_.at(0x100);
    pc().divideHandler_ = nullptr;
    pc().record("restore DOS divide trap");
}

bool installFloatingPoint(bool software, TrapHandler handler) {
    Machine& m = pc();
    // Refused before anything is saved or changed, so a false result leaves nothing to remove.
    if (!m.config_.floatingPointInstalls) return false;
    // Saves one vector more than it replaces: 3Eh is kept and restored, but not altered here.
    for (int n = 0x34; n <= 0x3E; ++n) saveVector(n);
    for (int n = 0x34; n <= 0x3D; ++n) m.vectors_[n] = "floating point";
    if (!software && m.config_.coprocessor) {
        saveVector(0x02);
        saveVector(0x75);
        m.vectors_[0x02] = m.vectors_[0x75] = "coprocessor exception";
    }
    m.floatingHandler_ = handler;
    m.record(software ? "install software floating point" : "install floating point");
    return true;
}

void resetFloatingPoint() { pc().record("reset floating point"); }

void removeFloatingPoint() {
    Machine& m = pc();
    for (int n = 0x34; n <= 0x3E; ++n) restoreVector(n);
    // A saved 02h is the sign that the coprocessor vectors were taken over; after a software
    // install there is nothing to restore for them.
    if (m.saved_.count(0x02) != 0) {
        restoreVector(0x02);
        restoreVector(0x75);
    }
    m.floatingHandler_ = nullptr;
    m.record("remove floating point");
}

void installRuntimeTraps(TrapHandler handler) {
    Machine& m = pc();
    // Interrupts must still be on here, which fixes the order: traps first, and only then any step
    // that disables interrupts.
    if (!m.interruptsOn_) fault("traps installed with interrupts already disabled");
    // If the early divide trap is still in place, that is what gets saved for 00h, and
    // restoreRuntimeTraps brings it back.
    for (int n : {0x00, 0x04, 0x24}) saveVector(n);
    m.vectors_[0x00] = "divide trap";
    m.vectors_[0x04] = "overflow trap";
    m.vectors_[0x24] = "critical-error trap";
    m.runtimeHandler_ = handler;
    m.divideHandler_ = handler;
    m.record("install runtime traps");
}

void restoreRuntimeTraps() {
    Machine& m = pc();
    for (int n : {0x00, 0x04, 0x24}) restoreVector(n);
    m.runtimeHandler_ = nullptr;
    m.record("restore runtime traps");
}

void setUpConsole() {
    Machine& m = pc();
    if (m.config_.modelByte == 0xFC) m.record("enable IRQ 2");
    saveVector(0xEF);
    saveVector(0xF0);
    // The keyboard and timer vectors are copied to EFh and F0h, whose own contents were saved just
    // before. unhookTimer and restoreConsole read the originals from there, so this must run
    // before the timer is hooked.
    m.vectors_[0xEF] = m.vectors_[0x09];
    m.vectors_[0xF0] = m.vectors_[0x08];
    m.savedClockTick_ = m.vectors_[0x1C];
    m.record("set up console");
}

void restoreConsole() {
    Machine& m = pc();
    // The timer must be unhooked first: unhookTimer takes the old timer vector from F0h, which is
    // overwritten below.
    if (m.hooked_ != nullptr) fault("console vectors put back with the player running");
    m.vectors_[0x1C] = m.savedClockTick_;
    // Has to come before EFh is restored, as that slot still holds the keyboard vector.
    m.vectors_[0x09] = m.vectors_[0xEF];
    restoreVector(0xEF);
    restoreVector(0xF0);
    m.record("restore console");
}

bool runStackFits() { return pc().config_.runStackFits; }

// Lets a caller read an entry in pieces. A 10-character entry with size 4 gives 4, 4, 2 and then 0
// for from = 0, 4, 8 and 10. An index past the last entry gives -1, which keeps the end of the
// list apart from an empty entry. No terminating zero is written.
int32_t readEnvironmentEntry(uint16_t index, uint32_t from, char* text, uint16_t size) {
    const auto& environment = pc().config_.environment;
    if (index >= environment.size()) return -1;
    const std::string& entry = environment[index];
    if (from >= entry.size()) return 0;
    return static_cast<int32_t>(entry.copy(text, size, from));
}

// No real time passes; the simulated clock is moved on by a fifth of clockRate.
void pause() {
    pc().record("pause");
    pc().advanceTo(pc().now_ + sim::clockRate / 5);
}

// The simulated PC has no code in its memory: a report names the offset the
// notice program noted, in segment 1000h as on Linux.
CodeAddress failureLocation(uint16_t noticeCallSite) { return {0x1000, noticeCallSite}; }

}  // namespace platform::machine

namespace platform::timer {

// Returns the state found, so that pairs can nest: an inner call gets 0, and its restore leaves
// interrupts off for the outer one.
InterruptState disableInterrupts() {
    const bool wasOn = pc().interruptsOn_;
    pc().interruptsOn_ = false;
    return wasOn ? 1 : 0;
}

void restoreInterrupts(InterruptState state) { pc().interruptsOn_ = state != 0; }

void maskTimerInterrupt() { pc().masked_ = true; }
void unmaskTimerInterrupt() { pc().masked_ = false; }

void hookTimer(void (*handler)()) {
    Machine& m = pc();
    // Both conditions are required, interrupts off and the timer masked, so no tick can arrive
    // while the handler is being exchanged.
    if (m.interruptsOn_ || !m.masked_) fault("timer hooked with interrupts enabled");
    m.hooked_ = handler;
    m.vectors_[0x08] = "player tick";
    m.record("hook timer");
}

void unhookTimer() {
    Machine& m = pc();
    if (m.interruptsOn_) fault("timer unhooked with interrupts enabled");
    m.hooked_ = nullptr;
    // Relies on the copy that setUpConsole put in F0h.
    m.vectors_[0x08] = m.vectors_[0xF0];
    m.record("unhook timer");
}

// Allowed only inside the timer interrupt. The handler passed to also acknowledges the interrupt,
// so this counts as the acknowledgement and endOfInterrupt is not needed as well.
void passTickOn() {
    Machine& m = pc();
    if (!m.inHandler_) fault("a tick passed on outside the timer interrupt");
    ++m.passedOn_;
    m.acknowledged_ = true;
}

void endOfInterrupt() { pc().acknowledged_ = true; }

void setTimerReload(uint16_t reload) {
    Machine& m = pc();
    // A reload of 0 stands for 65536 counts and is recorded as such. Setting the same value again
    // leaves no event.
    if (m.reload_ != reload) m.record("timer reload " + std::to_string(reload == 0 ? 65536 : reload));
    m.reload_ = reload;
}

void prepareSpeakerTimer() {
    // Until setPitch is called the speaker has no divisor.
    pc().divisor_.reset();
    pc().record("speaker timer set up");
}

void setPitch(uint16_t divisor) {
    Machine& m = pc();
    m.divisor_ = divisor;
    // A pitch set while the speaker is off is kept but makes no audible change, so it is reported
    // only with the gate open.
    if (m.speakerGate_) m.speakerChanged();
}

void setSpeaker(bool on) {
    Machine& m = pc();
    // Repeated calls with the same state leave no event, so the record shows real changes only.
    if (m.speakerGate_ == on) return;
    m.speakerGate_ = on;
    m.record(on ? "speaker on" : "speaker off");
    m.speakerChanged();
}

void waitForTick() { pc().waitForInterrupt(); }

}  // namespace platform::timer

namespace platform::keystrokes {

// The argument makes no difference here. The poll is noted before the buffer is examined.
bool keystrokeWaiting(bool) {
    pc().notePoll();
    return !pc().buffer_.empty();
}

// keystrokeWaiting must have returned true first, since this does not wait. Unlike flushAndReadKey
// it hands over the whole entry.
KeyEntry takeKeystroke(bool) {
    Machine& m = pc();
    if (m.buffer_.empty()) fault("a keystroke taken from an empty buffer");
    const KeyEntry entry = m.buffer_.front();
    m.buffer_.erase(m.buffer_.begin());
    return entry;
}

}  // namespace platform::keystrokes

namespace platform::display {

Adapter detectAdapter() {
    Machine& m = pc();
    // On the first call the starting byte is noted, and only then is the configured change
    // applied; the other order would lose the value to go back to. Later calls change nothing.
    if (!m.startEquipment_) {
        m.startEquipment_ = m.equipment_;
        if (m.config_.equipmentChangedTo) m.equipment_ = *m.config_.equipmentChangedTo;
    }
    return m.config_.adapter;
}
// Answered from the configuration, so a mode set through setAdapter does not show here.
Mode currentMode() { return {pc().config_.mode, pc().config_.modeColumns, pc().config_.activePage}; }
uint8_t lastRowIndex() { return pc().config_.lastRowIndex; }

// Each page has its own cursor position, counted from 0, while the shape is shared by them all.
Cursor showPage(uint8_t page) {
    Machine& m = pc();
    m.shownPage_ = page;
    m.record("select page " + number(page));
    return {m.cursors_.at(page).first, m.cursors_.at(page).second, m.cursorShape_[0],
            m.cursorShape_[1]};
}

void placeCursor(uint8_t page, uint8_t row, uint8_t column) {
    pc().cursors_.at(page) = {row, column};
}

void setCursorShape(uint8_t start, uint8_t end) {
    pc().cursorShape_[0] = start;
    pc().cursorShape_[1] = end;
    pc().record("cursor shape " + number(start) + "," + number(end));
}

void setAdapter(const AdapterSettings& settings) {
    Machine& m = pc();
    // A mode set blanks the screen, homes the cursors of all pages and returns to page 0. The font
    // and the page are handled inside this branch, so settings without a mode set leave both
    // alone.
    if (settings.setMode) {
        if (settings.scanLines != 0) m.record("scan lines " + number(settings.scanLines));
        m.fillScreen({' ', 0x07});
        for (auto& cursor : m.cursors_) cursor = {0, 0};
        m.shownPage_ = 0;
        m.record("set mode " + number(settings.mode));
        if (settings.smallFont) m.record("load 8x8 font");
        if (settings.showPage) {
            m.shownPage_ = settings.page;
            m.record("select page " + number(settings.page));
        }
    }
    if (settings.palette != nullptr) m.record("set palette");
    if (settings.setBorder) {
        m.border_ = settings.border;
        m.record("border " + number(settings.border));
    }
    if (settings.setCursorStartLine) m.record("cursor start line " + number(settings.cursorStartLine));
}

// Needs an earlier detectAdapter, which notes the starting byte. The result tells whether anything
// had to be put back.
bool putEquipmentBack() {
    Machine& m = pc();
    if (m.equipment_ == *m.startEquipment_) return false;
    m.equipment_ = *m.startEquipment_;
    return true;
}

void scrollUp(uint8_t lines, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
              uint8_t attribute) {
    Machine& m = pc();
    const size_t columns = m.config_.screenColumns;
    if (bottom >= m.config_.screenRows || right >= columns) fault("scroll outside the screen");
    auto& cells = m.pages_.at(m.shownPage_);
    // Rows are filled from the top down, each from a row further below that has not been
    // overwritten yet. With lines = 1, top = 0 and bottom = 23, row 22 takes row 23, and row 23
    // becomes blank in the given attribute. With lines = 0 the whole area is blanked.
    for (unsigned row = top; row <= bottom; ++row) {
        for (unsigned column = left; column <= right; ++column) {
            const unsigned from = row + lines;
            cells[row * columns + column] = lines != 0 && from <= bottom
                                                ? cells[from * columns + column]
                                                : sim::Cell{' ', attribute};
        }
    }
    m.record(lines == 0 ? "clear window" : "scroll attribute " + number(attribute));
}

void storeCells(uint8_t page, uint8_t row, uint8_t column, const Cell* cells, uint8_t count) {
    Machine& m = pc();
    // Positions count from 0, so a run may end exactly at the edge: 48 + 32 = 80 passes on an
    // 80-column screen, 49 + 32 does not.
    if (row >= m.config_.screenRows || column + count > m.config_.screenColumns) {
        fault("cells stored outside the screen");
    }
    // Writes to the page named by the caller, whereas scrollUp works on the page being shown.
    auto& target = m.pages_.at(page);
    for (uint8_t i = 0; i < count; ++i) {
        target[size_t(row) * m.config_.screenColumns + column + i] = {cells[i].character,
                                                                     cells[i].attribute};
    }
    m.stores_.emplace_back(row, column, count);
}

}  // namespace platform::display
