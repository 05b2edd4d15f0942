// Screen helpers and the leaderboard wrappers.
#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/layer.h"
#include "platform/node.h"
#include "shell/game_services.h"
#include "shell/screen_helpers.h"

namespace {

// Checks the small helpers that screens share and the leaderboard calls. Apart from colour
// parsing, which needs no engine, a test builds an engine without launching the game and looks at
// what the helper returned or left in the event record or the node tree. The leaderboard test
// installs recording providers, so the order of its calls shows in one log. The message test also
// needs a running scene, because its label changes as frames pass.
TEST(ScreenHelpers, HexColours) {
    EXPECT_EQ(screen::hx("191919"), (eng::Color3{0x19, 0x19, 0x19}));
    EXPECT_EQ(screen::hx("ffd300"), (eng::Color3{0xff, 0xd3, 0x00}));
    EXPECT_EQ(screen::hx("FFD300trailing"), (eng::Color3{0xff, 0xd3, 0x00}));
    // Digits are read in pairs: "zz" is no number and gives 0, "10" gives 0x10, and the missing
    // third pair gives 0.
    EXPECT_EQ(screen::hx("zz10"), (eng::Color3{0, 0x10, 0}));
    EXPECT_EQ(screen::hx(""), (eng::Color3{0, 0, 0}));
}

TEST(ScreenHelpers, ButtonHitTestIsStrictAndUsesAnchorAndScale) {
    eng::Engine engine(shelltest::config());
    auto node = eng::Node::create(engine);
    node->setContentSize({20, 10});
    node->setAnchor({0.5f, 0.5f});
    node->setScale(2, 1);
    node->setPosition(100, 50);  // box x 80..120, y 45..55
    node->setRotation(45);       // not looked at
    struct Case {
        float x, y;
        bool hit;
    };
    // A point exactly on an edge misses. The points just inside the corners also show that
    // rotation is ignored: turned by 45 degrees, the box would not contain (80.01, 45.01).
    for (Case c : {Case{100, 50, true}, Case{80.01f, 45.01f, true}, Case{80, 50, false},
                   Case{120, 50, false}, Case{100, 45, false}, Case{100, 55, false},
                   Case{119.99f, 54.99f, true}, Case{130, 50, false}}) {
        EXPECT_EQ(screen::check_button_click(*node, {c.x, c.y}), c.hit) << c.x << "," << c.y;
    }
    // With anchor 0,0 the position is the box's low corner, so it spans 100 to 100 + 20 * 2.
    node->setAnchor({0, 0});  // box x 100..140, y 50..60
    EXPECT_TRUE(screen::check_button_click(*node, {139, 59}));
    EXPECT_FALSE(screen::check_button_click(*node, {99, 55}));
}

TEST(ScreenHelpers, SoundsAndVibration) {
    eng::Engine engine(shelltest::config());
    screen::delay_sound(engine, "star.mp3");
    screen::play_button_sound(engine);
    EXPECT_EQ(engine.events().sounds,
              (std::vector<std::string>{"sound/star.mp3", "sound/button.mp3"}));
    // Of these values only -1 turns vibration off; 0, which is also what an unset key reads as,
    // still vibrates. The counter keeps growing, so the difference is compared.
    for (int vibe : {0, 1, -1}) {
        engine.store().setInt("vibe", vibe);
        int before = engine.events().vibrations;
        screen::vibrate(engine);
        EXPECT_EQ(engine.events().vibrations - before, vibe == -1 ? 0 : 1) << vibe;
    }
}

TEST(ScreenHelpers, CleanStopsAndRemoves) {
    eng::Engine engine(shelltest::config());
    auto parent = eng::Node::create(engine);
    auto child = eng::Node::create(engine);
    parent->addChild(child);
    eng::Node* raw = child.get();
    child.reset();  // the parent holds the only reference
    // Do not read raw after this call, since removal from the parent drops the last reference.
    screen::sp_clean(raw, 7);
    EXPECT_TRUE(parent->children().empty());
    screen::sp_clean(nullptr);
}

TEST(GameServices, SubmissionsAndTheBoardButton) {
    auto log = std::make_shared<shelltest::CallLog>();
    auto engine = shelltest::makeEngine(shelltest::config(), log);
    game_services::submit_top_score(*engine, 120);
    // submit_top_challenges() takes no count but reads this key, so the key has to be written
    // before the call.
    engine->store().setInt("track_challenge", 4);
    game_services::submit_top_challenges(*engine);  // the count as it reads now
    engine->store().setInt("track_challenge", 5);
    game_services::submit_top_challenges(*engine);
    game_services::show_top_score(*engine);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"submit TopScore 120", "submit TopChallenges 4",
                                                    "submit TopChallenges 5", "show TopScore"}));
}

}  // namespace

namespace {

TEST(ScreenHelpers, MessageStaysASecondThenFadesAndGoes) {
    eng::Engine engine(shelltest::config(VARNELLO_RESOURCE_DIR));
    auto scene = eng::Scene::create(engine);
    engine.director().runWithScene(scene);
    shelltest::runFrames(engine, 1);
    auto label = screen::show_message(*scene, "Loading", "HelveticaNeue-Light", 6, {90, 75}, 5000);
    EXPECT_EQ(label->localZOrder(), 5000);
    // Counted from show_message(), 55 frames are 0.92 s, 67 are 1.12 s and 77 are 1.28 s, so the
    // checks fall before, inside and after the fade.
    shelltest::runFrames(engine, 55);  // about 0.9 s
    EXPECT_EQ(label->opacity(), 255);
    EXPECT_EQ(label->parent(), scene.get());
    shelltest::runFrames(engine, 12);  // into the fade
    EXPECT_LT(label->opacity(), 255);
    shelltest::runFrames(engine, 10);  // past 1.2 s
    EXPECT_EQ(label->parent(), nullptr);
    EXPECT_EQ(label->runningActions(), 0);
}

}  // namespace
