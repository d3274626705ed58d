// plix.exe: the run, from the first instruction to the exit.
#include "lifecycle/program_lifecycle.h"
#include "notice/notice_program.h"
#include "platform/hosted_sound/sound_control.h"
#include "platform/windows/host.h"
#include "platform/windows/sound_host.h"

int main() {
    // The host's parts joined before anything runs: the sound engine on
    // Windows and its device, the console and the sound.
    namespace host = platform::windows_host;
    namespace sound = platform::hosted_sound;
    sound::useHost(host::soundHost());
    // The speaker's device, chosen here at start-up. None yet: the ticks run
    // on the monotonic clock and the console's bell stands in.
    sound::useDevice(sound::noDevice(), "default");
    const host::BellHooks bell = host::consoleBell();
    sound::useBell({bell.available, bell.ring});
    host::useSound(host::soundSide());

    ProgramLifecycle::prepareProcess();  // DOS version, memory, floating point, traps
    ProgramLifecycle::prepareConsole();  // the console, the screen, redirection
    ProgramLifecycle::prepareSound();    // the sound queue and the player
    // The box, then a poll and three notes a pass until a key. It never
    // returns: a key ends the run through endProgram or endOfModule, a
    // failure through fatalError, and all three meet in the termination that
    // puts the machine back and exits.
    NoticeProgram::run();
}
