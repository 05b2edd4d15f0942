// The challenge screens' entries in the screen table.
#include "challenge/cha_game_layer.h"
#include "challenge/challenge_layer.h"
#include "shell/screens.h"

namespace screens {
std::shared_ptr<eng::Layer> makeChallengeSelection(eng::Engine& engine) {
    return ChallengeLayer::create(engine);
}
std::shared_ptr<eng::Layer> makeChallengeGame(eng::Engine& engine) {
    return ChaGameLayer::create(engine);
}
}  // namespace screens
