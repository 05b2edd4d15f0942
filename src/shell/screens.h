// Factories of the screens that hand over to one another across folders. Each returns
// nullptr when the screen cannot be built (or is not available); callers then do nothing.
// Callers add the result to the root scene with the z-order (and tag) of the screen table.
//
// The game folders sit above the shell and beside one another, so none of them can call
// another's constructor. Each engine has its own table, which starts as the program's
// gameScreens() (the host defines it in app/desktop/screen_table.cpp, compiled into every
// program that links the host), and every folder opens the others' screens through it.
#pragma once

#include <functional>
#include <memory>

#include "platform/layer.h"

namespace screens {

using Factory = std::function<std::shared_ptr<eng::Layer>(eng::Engine&)>;

struct Table {
    Factory gameLayer;                                                           // PhyGameLayer
    Factory challengeSelection;                                                  // ChallengeLayer
    Factory challengeGame;                                                       // ChaGameLayer
    Factory store;                                                               // StoreLayer
    Factory daily;                                                               // DailyLayer
    std::function<std::shared_ptr<eng::Layer>(eng::Engine&, int mode)> upgrade;  // UpgradeLayer
};

// The game's screens: defined by the program, not by the shell (see above).
Table gameScreens();

// Replaces one engine's table (main thread, before the first screen opens). An empty entry
// makes its factory return nullptr.
void install(eng::Engine& engine, Table table);

// The home screen and endless game (PhyGameLayer): tag 1, z-order 100.
std::shared_ptr<eng::Layer> makeGameLayer(eng::Engine& engine);
// The challenge selection screen (ChallengeLayer): z-order 800.
std::shared_ptr<eng::Layer> makeChallengeSelection(eng::Engine& engine);
// The challenge game (ChaGameLayer) for "challenge_level": tag 10002, z-order 100.
std::shared_ptr<eng::Layer> makeChallengeGame(eng::Engine& engine);
// The customize screen (StoreLayer): z-order 800.
std::shared_ptr<eng::Layer> makeStore(eng::Engine& engine);
// The upgrade screen (UpgradeLayer) in a mode: 0 from home, 1 or n >= 21 after a run.
std::shared_ptr<eng::Layer> makeUpgrade(eng::Engine& engine, int mode);
// The daily rewards screen (DailyLayer): z-order 800.
std::shared_ptr<eng::Layer> makeDaily(eng::Engine& engine);

}  // namespace screens
