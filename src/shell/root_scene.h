// The launch scene, the root scene and its background layer. Main thread only.
#pragma once

#include <memory>

#include "platform/engine.h"
#include "platform/layer.h"
#include "shell/app.h"

namespace shell {

// The empty full-screen layer under every screen (z-order -1).
class BackLayer : public eng::Layer {
public:
    static std::shared_ptr<BackLayer> create(eng::Engine& engine);
    explicit BackLayer(eng::Engine& engine) : eng::Layer(engine), store_(engine.store()) {}
    std::string className() const override { return "BackLayer"; }

private:
    eng::SettingsStore& store_;
};

// Builds the root scene: a physics world stepped by the game layer itself, the profile
// defaults, the daily-login count, then the game layer (tag 1, z 100) over a BackLayer.
class MainScene {
public:
    MainScene(eng::Engine& engine, HostHooks hooks) : engine_(engine), hooks_(std::move(hooks)) {}
    // Caches the plugin's rewarded placement and registers the engine's ad listener.
    void setup();
    std::shared_ptr<eng::Scene> createScene();

    static constexpr int kGameLayerTag = 1;
    static constexpr int kGameLayerZ = 100;
    static constexpr int kBackLayerZ = -1;

private:
    eng::Engine& engine_;
    HostHooks hooks_;
    float cx_ = 0, cy_ = 0;
};

// The launch scene: the sound flag, then the launch picture for one second, then the
// root scene in its place.
class IntroLayer : public std::enable_shared_from_this<IntroLayer> {
public:
    IntroLayer(eng::Engine& engine, HostHooks hooks) : engine_(engine), hooks_(std::move(hooks)) {}
    std::shared_ptr<eng::Scene> createScene();
    void makeTransition();

    // The MainScene built by the transition, or nullptr before it.
    MainScene* mainScene() const { return main_.get(); }

private:
    eng::Engine& engine_;
    HostHooks hooks_;
    float cx_ = 0, cy_ = 0;
    std::unique_ptr<MainScene> main_;
};

}  // namespace shell
