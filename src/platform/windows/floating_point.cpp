/*
 * Sets rounding and exception masks, keeping the control word found by the first install until
 * remove puts it back.
 */
#include "platform/windows/floating_point.h"

#include <float.h>

namespace platform::windows_host::floating_point {
namespace {

unsigned gFound = 0;
bool gInstalled = false;

constexpr unsigned kTrapped = _EM_INVALID | _EM_ZERODIVIDE | _EM_OVERFLOW;

}  // namespace

void install() {
    if (!gInstalled) {
        gFound = _controlfp(0, 0);
        gInstalled = true;
    }
    reset();
}

void reset() {
    // A flag still set could raise its exception once unmasked below, so the flags go first.
    _clearfp();
    _controlfp(_RC_NEAR, _MCW_RC);
    _controlfp(_MCW_EM & ~kTrapped, _MCW_EM);
}

void remove() {
    if (gInstalled) {
        _clearfp();
        _controlfp(gFound, _MCW_EM | _MCW_RC);
        gInstalled = false;
    }
}

void quiet() {
    _clearfp();
    _controlfp(_MCW_EM, _MCW_EM);
}

}  // namespace platform::windows_host::floating_point
