/*
 * Joins program name and version into one literal at compile time.
 */
#include "version.h"

namespace host {
const char* versionText() {
    return "varnello " VARNELLO_VERSION;
}
}  // namespace host
