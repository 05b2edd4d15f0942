// A headless engine for tests that need nodes.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine.h"

namespace test {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        eng::EngineConfig config;
        config.headless = true;
        config.seed = 1;
        engine_ = std::make_unique<eng::Engine>(config);
    }
    eng::Engine& engine() { return *engine_; }

private:
    std::unique_ptr<eng::Engine> engine_;
};

}  // namespace test
