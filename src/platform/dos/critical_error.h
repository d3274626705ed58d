// Critical errors (INT 24h) between the handler that DOS calls and the DOS
// calls that raise them. DOS allows almost no calls inside its critical-error
// handler, so the handler only records the error and has the call fail; the
// call's wrapper then runs the trap handler, outside DOS.
#pragma once

#include <cstdint>

namespace dos_host {

// After a DOS call: when DOS raised a critical error during it, runs the
// trap handler for it and returns true once the handler answers with Ignore;
// the caller then treats the call as failed. False when there was none.
bool handleCriticalError();

// While the trap handler runs for a critical error under DOS 3 or later: the
// extended error code DOS gave for it, taken inside the INT 24h handler.
bool criticalExtendedError(uint16_t& code);

}  // namespace dos_host
