// The endless game's entry in the screen table.
#include "endless/phy_game_layer.h"
#include "shell/screens.h"

namespace screens {
std::shared_ptr<eng::Layer> makeGameLayer(eng::Engine& engine) {
    return PhyGameLayer::create(engine);
}
}  // namespace screens
