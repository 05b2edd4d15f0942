// The host's version text, printed by --version.
#pragma once

namespace host {
const char* versionText();
}  // namespace host
