// Placeholder factories until this folder's screens exist.
#include "shell/screens.h"

namespace screens {
std::shared_ptr<eng::Layer> makeGameLayer(eng::Engine&) { return nullptr; }
}  // namespace screens
