#include "sound/sound_output.h"

#include <bit>

#include "ending/ending.h"
#include "platform/os.h"
#include "platform/timer.h"
#include "sound/duration.h"

namespace timer = platform::timer;

namespace {

PlayerState player;
SoundQueue queue;
uint8_t* queueBlock = nullptr;

constexpr uint16_t queueParagraphs = SoundQueue::blockSize / 16;
constexpr uint16_t playerTickReload = 2048;
constexpr uint16_t normalReload = 0;  // stands for 65536

[[noreturn]] void reportMemoryRefusal(uint16_t dosError) {
    if (dosError == platform::os::error::insufficientMemory) ProgramLifecycle::fatalError(errors::OutOfMemory);
    if (dosError == platform::os::error::arenaDestroyed) ProgramLifecycle::fatalError(errors::MemoryArenaError);
    ProgramLifecycle::fatalError(errors::FarHeapCorrupt);
}

// The divisor for a frequency is 1193180 / frequency, not the timer clock's
// 1193182 / frequency: the divisors are the system's own (1988, 2386 and
// 1704 for the chime), those it has always loaded into channel 2, and the
// two numerators differ for 18 frequencies (41, 121 and 1903 Hz among them),
// where this one gives one less. The speaker then sounds
// timer::inputClockHz / divisor Hz, 600.19 Hz for 600.
constexpr int32_t divisorNumerator = 1193180;

// The divisor for timer channel 2. Frequency 0 is a silent note: the speaker
// runs far above hearing.
bool divisorFor(int16_t frequency, uint16_t& divisor) {
    if (frequency == 0) {
        divisor = 18;
        return true;
    }
    if (frequency < 37) return false;
    divisor = static_cast<uint16_t>(divisorNumerator / frequency);
    return true;
}

}  // namespace

PlayerState SoundOutput::playerState() { return player; }

void SoundOutput::clearState() {
    player = PlayerState{};
    queue = SoundQueue{};
    queueBlock = nullptr;
}

void SoundOutput::prepare() {
    platform::os::Allocation allocation = platform::os::allocate(queueParagraphs);
    if (allocation.error == platform::os::error::insufficientMemory) {
        allocation = platform::os::allocate(queueParagraphs);
    }
    if (allocation.error != 0) reportMemoryRefusal(allocation.error);
    queueBlock = allocation.block;
    queue.attach(queueBlock);
}

void SoundOutput::shutDown() {
    resetPlayer();
    if (queueBlock == nullptr) return;
    // Given up before DOS answers, so that a refusal reported from here does
    // not ask for the same block again.
    uint8_t* const block = queueBlock;
    queueBlock = nullptr;
    queue = SoundQueue{};
    const uint16_t error = platform::os::release(block);
    if (error != 0) reportMemoryRefusal(error);
}

void SoundOutput::resetPlayer() {
    const timer::InterruptState interrupts = timer::disableInterrupts();
    player.running = 0;
    player.waitingNotes = 0;
    player.ticksLeft = 0;
    queue.clear();
    timer::setSpeaker(false);
    timer::unhookTimer();
    timer::setTimerReload(normalReload);
    timer::restoreInterrupts(interrupts);
}

void SoundOutput::sound(int16_t frequency, float duration) {
    const auto bits = std::bit_cast<uint32_t>(duration);
    if ((bits & 0x80000000u) != 0) ProgramLifecycle::fatalError(errors::IllegalFunctionCall);
    if (((bits >> 16) & 0x7FFF) == 0) {
        stopPlayer();
        return;
    }
    const WholeNumber whole = roundToWholeNumber(duration);
    if (!whole.representable) ProgramLifecycle::fatalError(errors::Overflow);
    if (whole.value >= 65536) ProgramLifecycle::fatalError(errors::IllegalFunctionCall);

    uint32_t count = noteCount(duration);
    if (count > 0xFFFF) count = 0xFFFF;
    if (count == 0) return;

    waitForRoom();
    uint16_t divisor = 0;
    if (!divisorFor(frequency, divisor)) ProgramLifecycle::fatalError(errors::IllegalFunctionCall);
    uint32_t length = count + count / 2;
    if (length > 0xFFFF) length = 0xFFFF;

    timer::InterruptState interrupts = timer::disableInterrupts();
    while (!queue.append({static_cast<uint16_t>(length), divisor})) timer::waitForTick();
    ++player.waitingNotes;
    timer::restoreInterrupts(interrupts);
    startPlayer();
}

// Until no more than one note waits and the note sounding has at most one
// player tick left: the caller stays one note ahead of what is heard.
void SoundOutput::waitForRoom() {
    const timer::InterruptState interrupts = timer::disableInterrupts();
    while ((player.waitingNotes | player.ticksLeft) >= 2) timer::waitForTick();
    timer::restoreInterrupts(interrupts);
}

void SoundOutput::waitUntilIdle() {
    const timer::InterruptState interrupts = timer::disableInterrupts();
    while (player.running != 0) timer::waitForTick();
    timer::restoreInterrupts(interrupts);
}

void SoundOutput::startPlayer() {
    const timer::InterruptState interrupts = timer::disableInterrupts();
    timer::maskTimerInterrupt();
    if (player.running == 0) {
        player.running = 1;
        // Reset only here, so the platform's own handler keeps getting one
        // tick in 32 while notes follow each other.
        player.chainCounter = 0;
        timer::hookTimer(&SoundOutput::playerTick);
        timer::setTimerReload(playerTickReload);
        timer::prepareSpeakerTimer();
        timer::setSpeaker(true);
    }
    timer::unmaskTimerInterrupt();
    timer::restoreInterrupts(interrupts);
}

void SoundOutput::stopPlayer() {
    const timer::InterruptState interrupts = timer::disableInterrupts();
    timer::maskTimerInterrupt();
    resetPlayer();
    timer::unmaskTimerInterrupt();
    timer::restoreInterrupts(interrupts);
}

void SoundOutput::playerTick() {
    const bool noteGoesOn = player.ticksLeft != 0 && --player.ticksLeft != 0;
    if (!noteGoesOn) {
        if (queue.empty()) {
            stopPlayer();
        } else {
            const SoundEntry next = queue.take();
            --player.waitingNotes;
            player.ticksLeft = next.length;
            timer::setPitch(next.divisor);
        }
    }
    player.chainCounter = static_cast<uint8_t>(player.chainCounter - 8);
    if (player.chainCounter == 0) {
        timer::passTickOn();
    } else {
        timer::endOfInterrupt();
    }
}
