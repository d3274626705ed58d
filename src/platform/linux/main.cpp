#include "lifecycle/program_lifecycle.h"
#include "platform/linux/host.h"

int main() {
    namespace host = platform::linux_host;
    host::useSound(host::soundSide());
    host::useBell(host::terminalBell());
    ProgramLifecycle::startUp();
}
