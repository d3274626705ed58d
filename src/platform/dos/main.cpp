// PLIX.COM's run, entered once the runtime has set the program up.
#include "lifecycle/program_lifecycle.h"
#include "notice/notice_program.h"
#include "platform/dos/runtime/image.h"

extern "C" void dosMain() {
    ProgramLifecycle::prepareProcess();  // DOS version, memory, floating point, traps
    ProgramLifecycle::prepareConsole();  // the console vectors, the screen, redirection
    ProgramLifecycle::prepareSound();    // the sound queue and the player
    // Never returns: the endings, and every failure, meet in the termination
    // that puts the vectors back and ends the process through DOS.
    NoticeProgram::run();
}
