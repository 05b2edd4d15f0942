// Fills the screen table of shell/screens.h with the screens of the game folders. This
// file is an interface source of varnello_host: it is compiled into every program that
// links the host (the game, the tests, the benchmarks, the fuzz targets), so the table is
// full before main() runs and no program can forget it.
#include "challenge/cha_game_layer.h"
#include "challenge/challenge_layer.h"
#include "endless/phy_game_layer.h"
#include "progression/daily_layer.h"
#include "progression/store_layer.h"
#include "progression/upgrade_layer.h"
#include "shell/screens.h"

namespace {

screens::Table game_screens() {
    screens::Table t;
    t.gameLayer = [](eng::Engine& e) { return PhyGameLayer::create(e); };
    t.challengeSelection = [](eng::Engine& e) { return ChallengeLayer::create(e); };
    t.challengeGame = [](eng::Engine& e) { return ChaGameLayer::create(e); };
    t.store = [](eng::Engine& e) { return StoreLayer::create(e); };
    t.daily = [](eng::Engine& e) { return DailyLayer::create(e); };
    t.upgrade = [](eng::Engine& e, int mode) { return UpgradeLayer::create(e, mode); };
    return t;
}

const bool installed = (screens::install(game_screens()), true);

}  // namespace
