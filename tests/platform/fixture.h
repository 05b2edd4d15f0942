// A headless engine with a running empty scene, for the engine's own tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine.h"
#include "platform/layer.h"

namespace enginetest {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        eng::EngineConfig cfg;
        cfg.headless = true;
        cfg.seed = 1;
        engine = std::make_unique<eng::Engine>(cfg);
        scene = eng::Scene::create(*engine);
        engine->director().runWithScene(scene);
    }
    void TearDown() override {
        scene.reset();
        engine.reset();
    }
    // Runs n frames of dt seconds, without drawing.
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine->frame(dt, false);
    }
    eng::NodePtr addNode() {
        auto n = eng::Node::create(*engine);
        scene->addChild(n);
        return n;
    }

    std::unique_ptr<eng::Engine> engine;
    std::shared_ptr<eng::Scene> scene;
};

}  // namespace enginetest
