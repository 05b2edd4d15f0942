// The root scene of the real game in a headless engine, as start-up leaves it: fixed seed
// and clock, in-memory profile with start-up's defaults, a physics world stepped by the
// game layers, touches through the dispatcher and frames through Engine::frame. The
// endless and challenge fixtures build their screens on it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "shell/language_manager.h"

namespace test_common {

// 2027-01-01 00:00:00 UTC.
inline constexpr int64_t kTestEpoch = 1798761600;

inline eng::EngineConfig headless_config(long seed, int fps = 60,
                                         const std::string& resources = VARNELLO_RESOURCE_DIR) {
    eng::EngineConfig c;
    c.headless = true;
    c.resourceDir = resources;
    c.profilePath = "";
    c.language = "en";
    c.seed = seed;
    c.clock = kTestEpoch;
    c.fps = fps;
    return c;
}

// The values start-up writes before the first game layer is built.
inline const std::map<std::string, int>& startup_defaults() {
    static const std::map<std::string, int> d = {
        {"ball0.png", 1},       {"used1", 1},         {"unlockedtheme1", 1}, {"usedtheme1", 1},
        {"sound", 1},           {"vibe", 1},          {"balls", 4},          {"power", 1},
        {"speed", 1},           {"selected_ball", 1}, {"selected_theme", 1}, {"star_multiplier", 1},
        {"mixpanel_cohort", -1}};
    return d;
}

class HeadlessGame {
public:
    // profileValues are written over start-up's defaults, then flushed.
    HeadlessGame(const eng::EngineConfig& config, const std::map<std::string, int>& profileValues)
        : engine(config), dt(1.0f / config.fps) {
        auto& d = engine.director();
        d.setFrameSize(1080, 1920);
        d.setDesignResolution(480, 320, eng::ResolutionPolicy::NoBorder);
        d.setMeasuredFrameRate(static_cast<float>(config.fps));
        scene = eng::Scene::createWithPhysics(engine);
        scene->physicsWorld()->setAutoStep(false);
        scene->physicsWorld()->setGravity({0, -50});
        d.runWithScene(scene);
        LanguageManager::init(engine);
        for (const auto& [k, v] : startup_defaults()) engine.store().setInt(k, v);
        for (const auto& [k, v] : profileValues) engine.store().setInt(k, v);
        engine.store().flush();
        center = {d.visibleOrigin().x + d.visibleSize().width / 2,
                  d.visibleOrigin().y + d.visibleSize().height / 2};
    }
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Runs n frames of dt, advancing the fixed clock first, as the headless host does.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.clock().advance(dt);
            engine.frame(dt, false);
        }
    }
    void seconds(float s) { frames(static_cast<int>(s / dt + 0.5f)); }

    // A touch that begins at p in one frame and ends there in the next.
    void tap(eng::Vec2 p) {
        engine.touch().touchBegan(p);
        frames(1);
        engine.touch().touchEnded(p);
        frames(1);
    }

    int profile(const std::string& key) { return engine.store().getInt(key); }

    eng::Engine engine;
    float dt;
    std::shared_ptr<eng::Scene> scene;
    eng::Vec2 center;  // of the visible area, in design units
};

}  // namespace test_common
