// plix: the run, from the first instruction to the exit.
#include "lifecycle/program_lifecycle.h"
#include "notice/notice_program.h"
#include "platform/hosted_sound/sound_control.h"
#include "platform/linux/alsa_device.h"
#include "platform/linux/host.h"
#include "platform/linux/sound_host.h"

int main() {
    // The host's parts joined before anything runs: the sound engine on
    // Linux and the ALSA default device, the terminal and the sound.
    namespace host = platform::linux_host;
    namespace sound = platform::hosted_sound;
    sound::useHost(host::soundHost());
    sound::useDevice(host::alsaDevice(), "default");
    host::useSound(host::soundSide());
    host::useBell(host::terminalBell());

    ProgramLifecycle::prepareProcess();  // DOS version, memory, floating point, traps
    ProgramLifecycle::prepareConsole();  // the terminal, the screen, redirection
    ProgramLifecycle::prepareSound();    // the sound queue and the player
    // The box, then a poll and three notes a pass until a key. It never
    // returns: a key ends the run through endProgram or endOfModule, a
    // failure through fatalError, and all three meet in the termination that
    // puts the machine back and exits.
    NoticeProgram::run();
}
