/*
 * Either aborts on a failed check or logs it and returns, keeping no state beyond the caller's
 * flag.
 */
#include "platform/assert.h"

#include <cstdlib>

#include "platform/log.h"

namespace eng {

// Defining VARNELLO_ASSERT_ABORT keeps the abort even in a build with NDEBUG.
bool assertionsAbort() {
#if !defined(NDEBUG) || defined(VARNELLO_ASSERT_ABORT)
    return true;
#else
    return false;
#endif
}

void assertionFailed(const char* condition, const char* advice, const char* file, int line,
                     bool& reported) {
    if (assertionsAbort()) {
        logLine("%s:%d: assertion failed: %s: %s", file, line, condition, advice);
        std::abort();
    }
    // The flag belongs to one call site, so other sites still log.
    if (reported) return;
    reported = true;
    logLine("%s:%d: misuse ignored (%s): %s (logged once)", file, line, condition, advice);
}

}  // namespace eng
