// Notes on the speaker: `sound` queues a note and returns; a player driven by
// the timer interrupt sounds the queued notes back to back, one player tick
// (2048 periods of the timer's input clock, platform::timer::inputClockHz)
// at a time.
#pragma once

#include <cstdint>

#include "sound/sound_queue.h"

struct PlayerState {
    uint8_t running;          // the timer is hooked and the speaker enabled
    uint16_t waitingNotes;    // entries not yet started
    uint16_t ticksLeft;       // of the note being sounded; 0 when none
    uint8_t chainCounter;     // every 32nd tick goes on to the platform's handler
};

class SoundOutput {
public:
    // Obtains the queue block from DOS.
    static void prepare();
    // Silences the speaker, drops the queue and gives the timer back.
    static void resetPlayer();
    static void shutDown();

    static void sound(int16_t frequency, float duration);
    // Returns once the player has stopped.
    static void waitUntilIdle();

    static PlayerState playerState();
    static void clearState();

private:
    static void startPlayer();
    static void stopPlayer();
    static void playerTick();
    static void waitForRoom();
};
