// Two games in one process, side by side: each engine has its own language, screen table,
// rewarded-video service, physics world, body slots and count of node moves, and nothing one
// does reaches the other.
#include <gtest/gtest.h>

#include <memory>

#include "fixture.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "shell/app.h"
#include "shell/language_manager.h"
#include "shell/rewarded_video.h"
#include "shell/screens.h"

namespace {

struct Game {
    std::unique_ptr<eng::Engine> engine;
    eng::Scene* scene() { return engine->director().runningScene().get(); }
    eng::PhysicsWorld& world() { return *scene()->physicsWorld(); }
};

Game launched(const char* language) {
    eng::EngineConfig c = shelltest::config(VARNELLO_RESOURCE_DIR);
    c.language = language;
    Game g{shelltest::makeEngine(c, std::make_shared<shelltest::CallLog>())};
    shell::launch(*g.engine);
    return g;
}

// A ball of this engine's, falling in its world.
eng::NodePtr drop_ball(Game& g, eng::Vec2 at) {
    auto ball = eng::Node::create(*g.engine);
    ball->setContentSize({8, 8});
    ball->setAnchor({0.5f, 0.5f});
    ball->setPosition(at);
    ball->setPhysicsBody(eng::PhysicsBody::createCircle(*g.engine, 4));
    g.scene()->addChild(ball);
    return ball;
}

TEST(TwoEngines, EachHasItsOwnLanguageAndWorldAndNeitherSeesTheOther) {
    Game de = launched("de");
    Game ja = launched("ja");
    // Both past the launch scene, frames interleaved as two hosts would run them.
    for (int i = 0; i < 90; ++i) {
        shelltest::runFrames(*de.engine, 1);
        shelltest::runFrames(*ja.engine, 1);
    }
    ASSERT_TRUE(de.scene() && de.scene()->physicsWorld());
    ASSERT_TRUE(ja.scene() && ja.scene()->physicsWorld());

    // Languages: each engine reads its own file, and the second did not replace the first.
    LanguageManager* deText = LanguageManager::getInstance(*de.engine);
    LanguageManager* jaText = LanguageManager::getInstance(*ja.engine);
    EXPECT_NE(deText, jaText);
    EXPECT_EQ(deText->get_language_type(), 6);
    EXPECT_EQ(jaText->get_language_type(), 11);
    EXPECT_FALSE(deText->getStringForKey("lb_play").empty());
    EXPECT_NE(deText->getStringForKey("lb_play"), jaText->getStringForKey("lb_play"));

    // Worlds and bodies: a ball in one world moves only there, and each engine's bodies
    // live in its own slots.
    EXPECT_NE(&de.world(), &ja.world());
    EXPECT_NE(de.engine->bodySlots(), ja.engine->bodySlots());
    const int deBodies = de.world().bodyCount(), jaBodies = ja.world().bodyCount();
    auto deBall = drop_ball(de, {100, 200});
    auto jaBall = drop_ball(ja, {100, 200});
    EXPECT_EQ(de.world().bodyCount(), deBodies + 1);
    EXPECT_EQ(ja.world().bodyCount(), jaBodies + 1);
    const uint64_t jaMoves = ja.engine->placementChanges();
    for (int i = 0; i < 30; ++i) de.world().step(1.0f / 60);
    EXPECT_LT(deBall->position().y, 199.0f);
    EXPECT_EQ(jaBall->position().y, 200.0f);
    EXPECT_EQ(ja.engine->placementChanges(), jaMoves)
        << "a move in one engine counted in the other";

    // Rewarded videos: each engine has the service its start-up installed.
    auto deService = rewarded::serviceFor(*de.engine);
    auto jaService = rewarded::serviceFor(*ja.engine);
    ASSERT_TRUE(deService && jaService);
    EXPECT_NE(deService, jaService);
    EXPECT_EQ(&deService->engine(), de.engine.get());

    // Screen tables: replacing one engine's leaves the other's with the game's screens.
    screens::install(*de.engine, {});
    EXPECT_EQ(screens::makeChallengeSelection(*de.engine), nullptr);
    auto selection = screens::makeChallengeSelection(*ja.engine);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->className(), "ChallengeLayer");

    // One engine gone, the other plays on.
    deBall.reset();
    de.engine.reset();
    for (int i = 0; i < 30; ++i) ja.world().step(1.0f / 60);
    EXPECT_LT(jaBall->position().y, 199.0f);
    EXPECT_FALSE(jaText->getStringForKey("lb_play").empty());
}

}  // namespace
