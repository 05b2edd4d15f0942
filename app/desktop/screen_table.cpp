// The screens of the game folders, for the screen table of shell/screens.h. This file is an
// interface source of varnello_host: it is compiled into every program that links the host
// (the game, the tests, the benchmarks, the fuzz targets), so every engine of such a program
// starts with the game's screens and no program can forget them.
#include "challenge/cha_game_layer.h"
#include "challenge/challenge_layer.h"
#include "endless/phy_game_layer.h"
#include "progression/daily_layer.h"
#include "progression/store_layer.h"
#include "progression/upgrade_layer.h"
#include "shell/screens.h"

screens::Table screens::gameScreens() {
    screens::Table t;
    t.gameLayer = [](eng::Engine& e) { return PhyGameLayer::create(e); };
    t.challengeSelection = [](eng::Engine& e) { return ChallengeLayer::create(e); };
    t.challengeGame = [](eng::Engine& e) { return ChaGameLayer::create(e); };
    t.store = [](eng::Engine& e) { return StoreLayer::create(e); };
    t.daily = [](eng::Engine& e) { return DailyLayer::create(e); };
    t.upgrade = [](eng::Engine& e, int mode) { return UpgradeLayer::create(e, mode); };
    return t;
}
