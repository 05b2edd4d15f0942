// The simulated rewarded-video providers and the local game services, in-process on a
// headless engine.
#include <gtest/gtest.h>

#include "app/desktop/game_services.h"
#include "app/desktop/overlay.h"
#include "app/desktop/video_providers.h"
#include "platform/engine.h"
#include "platform/layer.h"
#include "platform/touch.h"

namespace host {
namespace {

// The fixed clock keeps the tests independent of the day they run on.
eng::EngineConfig headlessConfig() {
    eng::EngineConfig c;
    c.headless = true;
    c.profilePath = "";
    c.clock = 1798761600;
    return c;
}

// Puts a running scene on a headless engine and logs the host video callbacks in the order they
// arrive. GoogleTest builds a new fixture for each test, so calls_ starts empty and no overlay is
// left from another test.
class Providers : public ::testing::Test {
protected:
    Providers() : engine_(headlessConfig()) {
        scene_ = eng::Scene::create(engine_);
        engine_.director().runWithScene(scene_);
        engine_.frame(1.0f / 60, false);
        eng::VideoHostCallbacks& cb = engine_.videoCallbacks();
        cb.ready = [this] { calls_.push_back("ready"); };
        cb.completed = [this] { calls_.push_back("completed"); };
        cb.closed = [this] { calls_.push_back("closed"); };
    }
    // A tap at a point of the node, in scene space.
    void tapOn(const eng::Node& node) {
        // Aims at the middle of the node. Press and release follow each other with no frame or
        // tick between them, so a provider that acts on its own tick needs one before the result
        // is checked.
        eng::Vec2 p =
            node.convertToWorldSpace({node.contentSize().width / 2, node.contentSize().height / 2});
        engine_.touch().touchBegan(p);
        engine_.touch().touchEnded(p);
    }
    // Looks at the direct children of the first scene alone, so it cannot tell about an overlay
    // after the scene was replaced.
    bool overlayUp() const {
        for (const auto& child : scene_->children()) {
            if (child->localZOrder() == kOverlayZOrder) return true;
        }
        return false;
    }
    // Declared before scene_, so the fixture lets go of the scene before the engine it was created
    // on is destroyed.
    eng::Engine engine_;
    std::shared_ptr<eng::Scene> scene_;
    std::vector<std::string> calls_;
};

// Keeps the order of the calls as well as the provider name, since the tests compare whole
// sequences.
struct RecordingListener : eng::AdListener {
    std::vector<std::string> calls;
    void onReward(const std::string& p) override { calls.push_back("reward " + p); }
    void onWillDismiss(const std::string& p) override { calls.push_back("will " + p); }
    void onDidDismiss(const std::string& p) override { calls.push_back("did " + p); }
};

// Time passes through tick alone. Loading is still quiet after 1.0 s and done after 1.6 s; the
// video is still running after 4 x 1.0 s and over at 5.1 s, with completed reported before closed.
TEST_F(Providers, HostVideoLoadsThenPlaysToTheEnd) {
    SimulatedVideoHost host(engine_, ProviderMode::Simulated);
    host.loadRewardAd();
    host.tick(1.0f);
    EXPECT_TRUE(calls_.empty());
    host.tick(0.6f);
    EXPECT_EQ(calls_, std::vector<std::string>{"ready"});
    host.showRewardAd();
    ASSERT_NE(host.standIn(), nullptr);
    EXPECT_TRUE(overlayUp());
    for (int i = 0; i < 4; ++i) host.tick(1.0f);
    EXPECT_EQ(calls_.size(), 1u);  // still counting down
    host.loadRewardAd();           // asked for the next one while this one plays
    host.tick(1.1f);
    EXPECT_EQ(calls_, (std::vector<std::string>{"ready", "completed", "closed"}));
    EXPECT_FALSE(overlayUp());
    // The request made during playback was not lost: its ready arrives without another call to
    // loadRewardAd.
    host.tick(kHostLoadSeconds + 0.1f);
    EXPECT_EQ(calls_.back(), "ready");
    EXPECT_EQ(engine_.events().videoRequests,
              (std::vector<std::string>{"host-load", "host-show", "host-load"}));
}

TEST_F(Providers, HostVideoClosedEarlyGivesNoReward) {
    SimulatedVideoHost host(engine_, ProviderMode::Simulated);
    host.loadRewardAd();
    // Longer than the 1.6 s that are enough for loading in the test above, so the show that
    // follows has a video.
    host.tick(2);
    host.showRewardAd();
    host.tick(1);
    ASSERT_NE(host.standIn(), nullptr);
    // The stand-in swallows touches; its close button ends the video.
    const eng::Node* close = host.standIn()->closeButton();
    ASSERT_NE(close, nullptr);
    tapOn(*close);
    // About one second has been played by now, far from the end, so the close button must be what
    // ended the video. The missing completed is the missing reward.
    host.tick(0.016f);
    EXPECT_EQ(calls_, (std::vector<std::string>{"ready", "closed"}));
    EXPECT_FALSE(overlayUp());
}

TEST_F(Providers, ShowWithoutALoadedVideoDoesNothing) {
    SimulatedVideoHost host(engine_, ProviderMode::Simulated);
    host.showRewardAd();
    EXPECT_EQ(host.standIn(), nullptr);
    // The request is written down even when there is nothing to play, so the event list tells what
    // was asked for and not what was shown.
    EXPECT_EQ(engine_.events().videoRequests, std::vector<std::string>{"host-show"});
}

// In scripted mode time changes nothing. Availability, reward and dismissal come from explicit
// calls, so a script has full control over when they happen.
TEST_F(Providers, ScriptedProvidersOnlyRecord) {
    SimulatedVideoHost host(engine_, ProviderMode::Scripted);
    SimulatedAdPlugin plugin(engine_, ProviderMode::Scripted);
    RecordingListener listener;
    plugin.setListener(&listener);
    plugin.init();
    host.loadRewardAd();
    plugin.cache("rewardvideo");
    // Ten seconds would be ample for a simulated load, yet neither ready nor availability may
    // follow.
    host.tick(10);
    plugin.tick(10);
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(plugin.isAvailable("rewardvideo"));
    // Overrides availability directly; the earlier cache request has no part in it.
    plugin.setAvailable("rewardvideo", true);
    EXPECT_TRUE(plugin.isAvailable("rewardvideo"));
    host.showRewardAd();
    plugin.show("rewardvideo");
    EXPECT_EQ(host.standIn(), nullptr);
    EXPECT_EQ(plugin.standIn(), nullptr);
    EXPECT_TRUE(listener.calls.empty());
    plugin.notifyReward("rewardvideo");
    // One dismissal gives both listener calls, will and then did.
    plugin.notifyDismiss("rewardvideo");
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"reward rewardvideo", "will rewardvideo",
                                                        "did rewardvideo"}));
    // Host and plugin write to one shared list in call order. setAvailable and the two notify
    // calls are not requests and leave no entry.
    EXPECT_EQ(engine_.events().videoRequests,
              (std::vector<std::string>{"plugin-init", "host-load", "plugin-cache", "host-show",
                                        "plugin-show"}));
}

TEST_F(Providers, PluginCachesThenShowsWithRewardAndBothDismissals) {
    SimulatedAdPlugin plugin(engine_, ProviderMode::Simulated);
    RecordingListener listener;
    plugin.setListener(&listener);
    plugin.cache("rewardvideo");
    EXPECT_FALSE(plugin.isAvailable("rewardvideo"));
    plugin.tick(kPluginCacheSeconds + 0.1f);
    EXPECT_TRUE(plugin.isAvailable("rewardvideo"));
    plugin.show("rewardvideo");
    EXPECT_FALSE(plugin.isAvailable("rewardvideo"));  // a shown video is used up
    ASSERT_NE(plugin.standIn(), nullptr);
    plugin.tick(kVideoSeconds + 0.1f);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"reward rewardvideo", "will rewardvideo",
                                                        "did rewardvideo"}));
    EXPECT_FALSE(overlayUp());
}

TEST_F(Providers, PluginClosedEarlyOnlyDismisses) {
    SimulatedAdPlugin plugin(engine_, ProviderMode::Simulated);
    RecordingListener listener;
    plugin.setListener(&listener);
    plugin.cache("rewardvideo");
    plugin.tick(5);
    plugin.show("rewardvideo");
    plugin.tick(2);
    plugin.standIn()->requestClose();
    plugin.tick(0.016f);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"will rewardvideo", "did rewardvideo"}));
}

TEST_F(Providers, StandInFollowsASceneReplacement) {
    SimulatedAdPlugin plugin(engine_, ProviderMode::Simulated);
    // Makes a video available at once, so there is no cache time to wait for even in simulated
    // mode.
    plugin.setAvailable("rewardvideo", true);
    plugin.show("rewardvideo");
    auto next = eng::Scene::create(engine_);
    engine_.director().replaceScene(next);
    engine_.frame(1.0f / 60, false);
    plugin.tick(0.1f);
    ASSERT_NE(plugin.standIn(), nullptr);
    EXPECT_EQ(plugin.standIn()->root()->scene(), next.get());
}

TEST_F(Providers, ScoresAreRecordedStoredAndShown) {
    LocalGameServices services(engine_, "");
    services.submitScore("TopScore", 120);
    services.submitScore("TopScore", 450);
    services.submitScore("TopChallenges", 3);
    // The event list keeps each submission in order, while boards() ranks them: 450 comes ahead of
    // 120, and the challenge score stays on a board of its own.
    EXPECT_EQ(engine_.events().leaderboard,
              (std::vector<std::pair<std::string, long>>{
                  {"TopScore", 120}, {"TopScore", 450}, {"TopChallenges", 3}}));
    EXPECT_EQ(services.boards().top("TopScore", 10).front().score, 450);
    services.showLeaderboard("TopScore");
    ASSERT_NE(services.overlay(), nullptr);
    EXPECT_TRUE(overlayUp());
    // One tap anywhere on the overlay closes it, here in the middle, and it is gone without a
    // frame or tick in between.
    tapOn(*services.overlay()->root());
    EXPECT_EQ(services.overlay(), nullptr);
    EXPECT_FALSE(overlayUp());
}

}  // namespace
}  // namespace host
