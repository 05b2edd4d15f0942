/*
 * Feeds hand-made touches to the engine's dispatcher and checks which listeners hear them and in
 * what order. Listeners hang on nodes or are registered as widgets, and usually append to one log.
 * Comparing the whole log means that an extra, absent or misplaced call fails the test.
 */
#include "fixture.h"

using namespace eng;
using Touches = enginetest::EngineFixture;

namespace {

// The handlers capture this, so a Recorder must stay in place for as long as touches may reach
// them. What began returns, the take flag, decides whether the listener claims the touch.
struct Recorder {
    std::vector<std::string> log;
    TouchHandlers handlers(const std::string& name, bool take) {
        TouchHandlers h;
        h.began = [this, name, take](const Touch&) {
            log.push_back(name + ":began");
            return take;
        };
        h.moved = [this, name](const Touch& t) {
            // The cast to int keeps the log short: 20.0f is written as 20, not 20.000000.
            log.push_back(name + ":moved " + std::to_string(int(t.location.x)) + " from " +
                          std::to_string(int(t.startLocation.x)));
        };
        h.ended = [this, name](const Touch&) { log.push_back(name + ":ended"); };
        h.cancelled = [this, name](const Touch&) { log.push_back(name + ":cancelled"); };
        return h;
    }
};

}  // namespace

TEST_F(Touches, LowerPriorityFirstAndTheTakerAloneGetsMovesAndEnd) {
    Recorder r;
    auto game = addNode(), overlay = addNode(), later = addNode();
    game->addTouchListener(8, r.handlers("game", true));
    overlay->addTouchListener(1, r.handlers("overlay", false));
    later->addTouchListener(8, r.handlers("later", false));  // same priority, added last: first
    engine->touch().touchBegan({10, 10});
    // Only game returned true from began, so it alone hears the move. The start location stays at
    // 10 while the location becomes 20.
    engine->touch().touchMoved({20, 10});
    engine->touch().touchEnded({20, 10});
    EXPECT_EQ(r.log, (std::vector<std::string>{"overlay:began", "later:began", "game:began",
                                               "game:moved 20 from 10", "game:ended"}));
}

TEST_F(Touches, SwallowingOverlayHidesScreensBelowUntilItIsRemoved) {
    Recorder r;
    auto game = addNode();
    game->addTouchListener(8, r.handlers("game", true));
    auto overlay = addNode();
    overlay->addTouchListener(1, r.handlers("overlay", true));
    engine->touch().touchBegan({1, 1});
    engine->touch().touchEnded({1, 1});
    // With the overlay at priority 1 gone, the second touch gets through to game at priority 8.
    overlay->removeFromParent();
    engine->touch().touchBegan({1, 1});
    EXPECT_EQ(r.log, (std::vector<std::string>{"overlay:began", "overlay:ended", "game:began"}));
}

TEST_F(Touches, NegativePrioritiesThenWidgetsTopmostFirstThenTheRest) {
    Recorder r;
    auto low = addNode(), high = addNode(), first = addNode(), neg = addNode();
    scene->addChild(Node::create(*engine));
    engine->touch().addWidget(low.get(), r.handlers("widget-low", false));
    engine->touch().addWidget(high.get(), r.handlers("widget-high", false));
    first->addTouchListener(0, r.handlers("zero", false));
    neg->addTouchListener(-5, r.handlers("neg", false));
    // Nobody takes this touch, so the log shows the full order. The zero listener was added before
    // the negative one, which rules out plain adding order as the explanation.
    engine->touch().touchBegan({0, 0});
    EXPECT_EQ(r.log, (std::vector<std::string>{"neg:began", "widget-high:began", "widget-low:began",
                                               "zero:began"}));
}

TEST_F(Touches, ListenersOfNodesOutsideTheRunningTreeAreSkipped) {
    Recorder r;
    // Created but never added to the scene. Its handler would take the touch and write to the log
    // if it were called.
    auto loose = Node::create(*engine);
    loose->addTouchListener(1, r.handlers("loose", true));
    engine->touch().touchBegan({0, 0});
    EXPECT_TRUE(r.log.empty());
}

TEST_F(Touches, NodeRemovedInsideItsTouchCallbackIsSafe) {
    std::weak_ptr<Node> watch;
    int ends = 0;
    {
        auto button = addNode();
        watch = button;
        TouchHandlers h;
        // A raw pointer, because a shared one stored in the handler would keep the node alive for
        // as long as the handler exists.
        h.began = [raw = button.get()](const Touch&) {
            raw->removeFromParent();
            raw->setOpacity(10);  // still alive while its handler runs
            return true;
        };
        h.ended = [&](const Touch&) { ++ends; };
        button->addTouchListener(2, h);
    }
    engine->touch().touchBegan({0, 0});
    engine->touch().touchEnded({0, 0});
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ends, 0);  // its listener went with it
}

TEST_F(Touches, CancelCurrentTellsTheHolderOnly) {
    Recorder r;
    auto a = addNode();
    a->addTouchListener(3, r.handlers("a", true));
    engine->touch().touchBegan({0, 0});
    engine->touch().cancelCurrent();
    // The cancel ended the claim on this touch, so neither the move nor the end is delivered.
    engine->touch().touchMoved({5, 0});
    engine->touch().touchEnded({5, 0});
    EXPECT_EQ(r.log, (std::vector<std::string>{"a:began", "a:cancelled"}));
}
