// PLIX.COM's entry once the runtime has set the program up.
#include "lifecycle/program_lifecycle.h"
#include "platform/dos/runtime/image.h"

extern "C" void dosMain() { ProgramLifecycle::startUp(); }
