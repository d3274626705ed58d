// plix: the run, from the first instruction to the exit.
#include "lifecycle/program_lifecycle.h"
#include "notice/notice_program.h"
#include "platform/linux/host.h"

int main() {
    // The host's two sides joined before anything runs.
    namespace host = platform::linux_host;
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
