// Placeholder factories until this folder's screens exist.
#include "shell/screens.h"

namespace screens {
std::shared_ptr<eng::Layer> makeStore(eng::Engine&) { return nullptr; }
std::shared_ptr<eng::Layer> makeDaily(eng::Engine&) { return nullptr; }
std::shared_ptr<eng::Layer> makeUpgrade(eng::Engine&, int) { return nullptr; }
}  // namespace screens
