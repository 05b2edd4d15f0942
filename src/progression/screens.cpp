// Factories of this folder's screens for the other parts of the game.
#include "shell/screens.h"

#include "progression/daily_layer.h"
#include "progression/store_layer.h"
#include "progression/upgrade_layer.h"

namespace screens {
std::shared_ptr<eng::Layer> makeStore(eng::Engine& engine) { return StoreLayer::create(engine); }
std::shared_ptr<eng::Layer> makeDaily(eng::Engine& engine) { return DailyLayer::create(engine); }
std::shared_ptr<eng::Layer> makeUpgrade(eng::Engine& engine, int mode) {
    return UpgradeLayer::create(engine, mode);
}
}  // namespace screens
