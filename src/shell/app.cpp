// Placeholder until start-up is written.
#include "shell/app.h"

namespace shell {
void launch(eng::Engine&, HostHooks) {}
void enterBackground(eng::Engine&) {}
void enterForeground(eng::Engine&) {}
void quit(eng::Engine&) {}
}  // namespace shell
