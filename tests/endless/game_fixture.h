// A real endless-game layer in a headless engine: fixed seed and clock, in-memory profile,
// the root scene's physics world, touches through the dispatcher and frames through
// Engine::frame.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "endless/phy_game_layer.h"
#include "platform/engine.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"

namespace endless_test {

inline eng::EngineConfig headless_config(long seed, int fps = 60) {
    eng::EngineConfig c;
    c.headless = true;
    c.resourceDir = VARNELLO_RESOURCE_DIR;
    c.profilePath = "";
    c.language = "en";
    c.seed = seed;
    c.clock = 1798761600;
    c.fps = fps;
    return c;
}

// The values start-up writes before the first game layer is built.
inline const std::map<std::string, int>& startup_defaults() {
    static const std::map<std::string, int> d = {
        {"ball0.png", 1}, {"used1", 1},          {"unlockedtheme1", 1}, {"usedtheme1", 1},
        {"sound", 1},     {"vibe", 1},           {"balls", 4},          {"power", 1},
        {"speed", 1},     {"selected_ball", 1},  {"selected_theme", 1}, {"star_multiplier", 1},
        {"mixpanel_cohort", -1}};
    return d;
}

class Game {
public:
    explicit Game(std::map<std::string, int> profileValues = {}, long seed = 7, int fps = 60)
        : engine(headless_config(seed, fps)) {
        auto& d = engine.director();
        d.setFrameSize(1080, 1920);
        d.setDesignResolution(480, 320, eng::ResolutionPolicy::NoBorder);
        d.setMeasuredFrameRate(static_cast<float>(fps));
        dt = 1.0f / fps;
        scene = eng::Scene::createWithPhysics(engine);
        scene->physicsWorld()->setAutoStep(false);
        scene->physicsWorld()->setGravity({0, -50});
        d.runWithScene(scene);
        LanguageManager::init(engine);
        for (const auto& [k, v] : startup_defaults()) engine.store().setInt(k, v);
        for (const auto& [k, v] : profileValues) engine.store().setInt(k, v);
        engine.store().flush();
        layer = PhyGameLayer::create(engine);
        scene->addChild(layer, 100, 1);
        frames(1);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.clock().advance(dt);
            engine.frame(dt, false);
        }
    }
    void seconds(float s) { frames(static_cast<int>(s / dt + 0.5f)); }

    void tap(eng::Vec2 p) {
        engine.touch().touchBegan(p);
        frames(1);
        engine.touch().touchEnded(p);
        frames(1);
    }

    // The game layer now in the scene (a restart replaces it).
    std::shared_ptr<PhyGameLayer> current() const {
        return std::dynamic_pointer_cast<PhyGameLayer>(scene->childByTag(1));
    }

    int profile(const char* key) { return engine.store().getInt(key); }
    eng::Vec2 c() const { return layer->center; }

    eng::Engine engine;
    float dt = 1.0f / 60;
    std::shared_ptr<eng::Scene> scene;
    std::shared_ptr<PhyGameLayer> layer;
};

}  // namespace endless_test
