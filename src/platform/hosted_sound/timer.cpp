// The timer seam on the hosted sound engine (engine.h): the interrupt
// guard, hooking the timer, the rate, the speaker and the wait for a tick;
// and the engine's face to its host (sound_control.h).
#include "platform/timer.h"

#include "platform/hosted_sound/engine.h"
#include "platform/hosted_sound/sound_control.h"

namespace platform::timer {

using hosted_sound::engine;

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

namespace platform::hosted_sound {

void useHost(const HostHooks& hooks) { engine.useHost(hooks); }
void useDevice(const Device& device, const char* name) { engine.useDevice(device, name); }
void useBell(const BellHooks& hooks) { engine.useBell(hooks); }
void stop() { engine.stop(); }
void silenceFromSignal() { engine.silenceFromSignal(); }
void catchUp() { engine.catchUp(); }
void setRenderTap(RenderTap tap, void* context) { engine.setRenderTap(tap, context); }
Figures figures() { return engine.figures(); }

}  // namespace platform::hosted_sound
