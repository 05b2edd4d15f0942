// A real endless-game layer on the headless root scene of tests/common: fixed seed and
// clock, in-memory profile, the root scene's physics world, touches through the dispatcher
// and frames through Engine::frame.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "common/headless_game.h"
#include "endless/phy_game_layer.h"
#include "shell/profile_keys.h"

namespace endless_test {

class Game : public test_common::HeadlessGame {
public:
    explicit Game(std::map<std::string, int> profileValues = {}, long seed = 7, int fps = 60)
        : HeadlessGame(test_common::headless_config(seed, fps), profileValues) {
        layer = PhyGameLayer::create(engine);
        scene->addChild(layer, 100, 1);
        frames(1);
    }

    // The game layer now in the scene (a restart replaces it).
    std::shared_ptr<PhyGameLayer> current() const {
        return std::dynamic_pointer_cast<PhyGameLayer>(scene->childByTag(1));
    }

    eng::Vec2 c() const { return layer->setup().center; }

    std::shared_ptr<PhyGameLayer> layer;
};

}  // namespace endless_test
