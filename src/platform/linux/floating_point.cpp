#include "platform/linux/floating_point.h"

#include <fenv.h>

namespace platform::linux_host::floating_point {
namespace {

fenv_t gFound;
bool gInstalled = false;

}  // namespace

void install() {
    if (!gInstalled) {
        fegetenv(&gFound);
        gInstalled = true;
    }
    reset();
}

void reset() {
    feclearexcept(FE_ALL_EXCEPT);
    fesetround(FE_TONEAREST);
    // Where the processor cannot trap, the services simply never see a fault.
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

void remove() {
    if (gInstalled) {
        fesetenv(&gFound);
        gInstalled = false;
    }
}

}  // namespace platform::linux_host::floating_point
