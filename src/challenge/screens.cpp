// Placeholder factories until this folder's screens exist.
#include "shell/screens.h"

namespace screens {
std::shared_ptr<eng::Layer> makeChallengeSelection(eng::Engine&) { return nullptr; }
std::shared_ptr<eng::Layer> makeChallengeGame(eng::Engine&) { return nullptr; }
}  // namespace screens
