// plix: the run, from the first instruction to the exit.
#include "lifecycle/program_lifecycle.h"
#include "notice/notice_program.h"

int main() {
    ProgramLifecycle::prepareProcess();  // DOS version, memory, floating point, traps
    ProgramLifecycle::prepareConsole();  // the terminal, the screen, redirection
    ProgramLifecycle::prepareSound();    // the sound queue and the player
    // The box, then a poll and three notes a pass until a key. It never
    // returns: a key ends the run through endProgram or endOfModule, a
    // failure through fatalError, and all three meet in the termination that
    // puts the machine back and exits.
    NoticeProgram::run();
}
