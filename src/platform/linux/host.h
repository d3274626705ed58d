// What the parts of the Linux host need of each other: the terminal stands in
// for the speaker when there is no sound device, and every ending, signals
// included, silences the sound before the terminal is put back.
#pragma once

namespace platform::linux_host {

// Terminal side.
bool terminalBellAvailable();
void ringTerminalBell();

// Sound side. `stopSound` ends the stream at once and ends the tick thread,
// waiting for it at most kStopWaitNs (a thread stuck in the sound library is
// let go);
// `silenceSoundFromSignal` is async-signal-safe and only keeps anything more
// from being heard.
void stopSound();
void silenceSoundFromSignal();

}  // namespace platform::linux_host
