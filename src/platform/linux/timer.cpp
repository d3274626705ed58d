// The timer seam on the Linux host's sound engine (sound_engine.h): the
// interrupt guard, hooking the timer, the rate, the speaker and the wait for
// a tick; the sound side's hooks (host.h) and its settings (sound_control.h).
#include "platform/timer.h"

#include "platform/linux/host.h"
#include "platform/linux/sound_control.h"
#include "platform/linux/sound_engine.h"

namespace platform::timer {

using linux_host::engine;

InterruptState disableInterrupts() { return engine.disable(); }
void restoreInterrupts(InterruptState state) { engine.restore(state); }
void maskTimerInterrupt() { engine.mask(); }
void unmaskTimerInterrupt() { engine.unmask(); }

void hookTimer(void (*handler)()) {
    if (handler == nullptr) {
        engine.unhook();
    } else {
        engine.hook(handler);
    }
}

void unhookTimer() { engine.unhook(); }
void passTickOn() { engine.countPassedOn(); }
void endOfInterrupt() { engine.countEndOfInterrupt(); }
void setTimerReload(uint16_t reload) { engine.setReload(reload); }
void prepareSpeakerTimer() { engine.prepareSpeaker(); }
void setPitch(uint16_t divisor) { engine.setPitch(divisor); }
void setSpeaker(bool on) { engine.setGate(on); }
void waitForTick() { engine.waitForTick(); }

}  // namespace platform::timer

namespace platform::linux_host {

SoundHooks soundSide() {
    SoundHooks hooks;
    hooks.stop = [] { engine.stop(); };
    hooks.silenceFromSignal = [] { engine.silenceFromSignal(); };
    hooks.catchUp = [] { engine.catchUp(); };
    return hooks;
}

void useBell(const BellHooks& hooks) { engine.useBell(hooks); }

namespace sound {

void setDevice(const char* name) { engine.setDevice(name); }
void setRenderTap(RenderTap tap, void* context) { engine.setRenderTap(tap, context); }
Figures figures() { return engine.figures(); }

}  // namespace sound

}  // namespace platform::linux_host
