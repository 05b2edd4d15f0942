// The reward mailbox: every rule, the ad plugin's dismiss pairs, the host's callbacks and
// the request order.
#include <gtest/gtest.h>

#include <thread>

#include "fixture.h"
#include "shell/rewarded_video.h"

namespace {

using shelltest::CallLog;

// One mailbox value, "video_continue", before a rule runs and the value expected after it.
struct RuleCase {
    int before;
    int after;
};

TEST(MailboxRules, Completion) {
    // Only 200 keeps its own range here and becomes 201. The rest end at 1, even values that
    // already record an outcome: 202 does not stay 202. The requests 100 and 300 have side effects
    // and get their own tests.
    const RuleCase cases[] = {{0, 1},   {1, 1},   {2, 1},   {3, 1},   {200, 201},
                              {201, 1}, {202, 1}, {301, 1}, {302, 1}, {7, 1}};
    for (RuleCase c : cases) {
        eng::SettingsStore store("");
        store.setInt("video_continue", c.before);
        rewarded::applyCompletion(store, shelltest::kEpoch);
        EXPECT_EQ(store.getInt("video_continue"), c.after) << c.before;
        // No value in this table may start the double-star clock; that belongs to 300 alone.
        EXPECT_EQ(store.getInt("star_multiplier_time"), 0) << c.before;
    }
}

TEST(MailboxRules, CompletionPaysTheStarVideo) {
    eng::SettingsStore store("");
    store.setInt("star", 10);
    store.setInt("video_continue", 100);
    // The amount waits in its own key until completion moves it into "star": 10 + 20 = 30. Amount
    // and mailbox are both cleared, so a repeated completion finds nothing left to pay.
    store.setInt("video_continue_star", 20);
    rewarded::applyCompletion(store, shelltest::kEpoch);
    EXPECT_EQ(store.getInt("star"), 30);
    EXPECT_EQ(store.getInt("video_continue"), 0);
    EXPECT_EQ(store.getInt("video_continue_star"), 0);
}

TEST(MailboxRules, CompletionStartsTenMinutesOfDoubleStars) {
    eng::SettingsStore store("");
    store.setInt("star_multiplier", 1);
    store.setInt("video_continue", 300);
    rewarded::applyCompletion(store, shelltest::kEpoch);
    EXPECT_EQ(store.getInt("video_continue"), 301);
    EXPECT_EQ(store.getInt("star_multiplier"), 2);
    // The stored value is an end time in seconds, not a duration: the time passed to
    // applyCompletion plus 600.
    EXPECT_EQ(store.getInt("star_multiplier_time"), static_cast<int>(shelltest::kEpoch + 600));
}

TEST(MailboxRules, Close) {
    // A close raises only a completed value by one: 1, 201 and 301 become 2, 202 and 302.
    // Everything else becomes 3, including an unanswered request such as 200 and an already closed
    // 2, so applying the rule twice to one video would turn 1 into 2 and then 3.
    const RuleCase cases[] = {{201, 202}, {301, 302}, {1, 2},   {0, 3},   {2, 3},
                              {3, 3},     {100, 3},   {200, 3}, {202, 3}, {300, 3}};
    for (RuleCase c : cases) {
        eng::SettingsStore store("");
        store.setInt("video_continue", c.before);
        rewarded::applyClose(store);
        EXPECT_EQ(store.getInt("video_continue"), c.after) << c.before;
    }
}

// --- the plugin's notifications -------------------------------------------------------------

class PluginVideos : public ::testing::Test {
protected:
    // Tests that loop call this again for each case, which replaces the engine and the service and
    // so drops any state left from the previous video. The log is not replaced.
    void SetUp() override {
        engine = shelltest::makeEngine(shelltest::config(), log);
        service = rewarded::install(*engine);
        engine->adPlugin().setListener(&service->listener());
    }
    // Plays notifications: 'r' reward, 'w' will-dismiss, 'd' did-dismiss, '0' the screen
    // consumes the mailbox, other placements with 'x'.
    int play(int asked, const std::string& events) {
        engine->store().setInt("video_continue", asked);
        eng::AdListener& l = *log->listener;
        for (char ev : events) {
            if (ev == 'r') l.onReward("rewardvideo");
            if (ev == 'w') l.onWillDismiss("rewardvideo");
            if (ev == 'd') l.onDidDismiss("rewardvideo");
            // The comma joins both calls into one statement, so the if covers the pair.
            if (ev == 'x') l.onWillDismiss("banner"), l.onReward("banner");
            if (ev == '0') engine->store().setInt("video_continue", 0);
        }
        return engine->store().getInt("video_continue");
    }
    // Created once per test and kept across repeated SetUp calls, so recorded calls add up.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::unique_ptr<eng::Engine> engine;
    std::shared_ptr<rewarded::RewardService> service;
};

TEST_F(PluginVideos, BothDismissNotificationsKeepAGrantedReward) {
    struct Case {
        const char* name;
        int asked;
        const char* events;
        int want;
    };
    // In "rwd" from 0 the reward gives 1 and the first dismiss 2; the plain close rule would make
    // the second dismiss 3, so it must not count again. In "dr" from 200 the dismiss leaves 3, and
    // the plain completion rule would then give 1; reaching 202 needs the original request to be
    // remembered. "rw0rw" checks that a did-dismiss that never comes does not swallow the next
    // video's will-dismiss.
    const Case cases[] = {
        {"continue watched, will+did", 0, "rwd", 2},
        {"continue watched, did+will", 0, "rdw", 2},
        {"continue watched, will only", 0, "rw", 2},
        {"continue watched, did only", 0, "rd", 2},
        {"trial watched, both", 200, "rwd", 202},
        {"double stars watched, both", 300, "rwd", 302},
        {"trial skipped, both", 200, "wd", 3},
        {"continue skipped, both", 0, "wd", 3},
        {"star video watched, both", 100, "rwd", 3},
        {"two videos, both dismisses each", 0, "rwd0rwd", 2},
        {"a watched video after a skipped one", 0, "wd0rwd", 2},
        {"will-only plugin, two videos", 0, "rw0rw", 2},
        {"other placements are not ours", 0, "rwdx", 2},
        // The reward comes after the dismiss: the pair decides, not its order.
        {"continue, dismissed before its reward", 0, "wrd", 2},
        {"continue, both dismisses before its reward", 0, "wdr", 2},
        {"trial, dismissed before its reward", 200, "dr", 202},
        {"double stars, dismissed before its reward", 300, "wrd", 302},
        {"star video, dismissed before its reward", 100, "wr", 3},
        // A screen took the close's 3 before the reward came: that reward is late.
        {"a reward after the close was taken", 0, "wd0r", 1},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(play(c.asked, c.events), c.want) << c.name;
    }
}

TEST_F(PluginVideos, EachDismissAsksForTheNextVideo) {
    play(0, "rwd");
    int caches = 0;
    for (auto& call : log->calls) caches += call == "plugin-cache rewardvideo";
    // One video with two dismiss notifications gives two cache requests: the second dismiss leaves
    // the mailbox alone but still asks.
    EXPECT_EQ(caches, 2);
}

TEST_F(PluginVideos, StarVideoPaysOnceWhateverTheDismisses) {
    // The reward comes before, between and after the two dismisses. Each order must give 5 + 20 =
    // 25; a second payment would show as 45.
    for (const char* events : {"rwd", "wrd", "wdr"}) {
        SetUp();
        engine->store().setInt("star", 5);
        engine->store().setInt("video_continue_star", 20);
        play(100, events);
        EXPECT_EQ(engine->store().getInt("star"), 25) << events;
        EXPECT_EQ(engine->store().getInt("video_continue_star"), 0) << events;
    }
}

// --- the host's callbacks ------------------------------------------------------------------

TEST(HostVideos, CallbacksWriteTheMailboxAndFlush) {
    shelltest::TempDir dir;
    auto log = std::make_shared<CallLog>();
    auto engine = shelltest::makeEngine(shelltest::config("", dir.file("p.db")), log);
    rewarded::install(*engine);
    engine->store().setInt("video_continue", 200);
    engine->store().flush();
    engine->videoCallbacks().ready();
    engine->videoCallbacks().completed();
    engine->videoCallbacks().closed();
    // A second store reads the file while the engine is still alive, so the values can't come from
    // a write at shutdown. The earlier flush left 200 on disk; 202 shows that the callbacks' own
    // changes, 200 to 201 to 202, were written too.
    eng::SettingsStore onDisk(dir.file("p.db"));
    EXPECT_EQ(onDisk.getInt("android_video_ready"), 1);
    EXPECT_EQ(onDisk.getInt("video_continue"), 202);
}

// The host's two callbacks of one showing, in either order.
TEST(HostVideos, ThePairOfCallbacksDecidesNotTheirOrder) {
    struct Case {
        int asked;
        bool closeFirst;
        int want;
    };
    // Each request appears with both orders and must end the same. For 100 the result is 3 either
    // way, because the payment empties the mailbox and leaves nothing for the close to raise; the
    // stars show that it was watched.
    const Case cases[] = {{0, false, 2},     {0, true, 2},     {200, false, 202}, {200, true, 202},
                          {300, false, 302}, {300, true, 302}, {100, false, 3},   {100, true, 3}};
    for (const Case& c : cases) {
        auto log = std::make_shared<CallLog>();
        auto engine = shelltest::makeEngine(shelltest::config(), log);
        rewarded::install(*engine);
        engine->store().setInt("android_video_ready", 1);
        engine->store().setInt("video_continue", c.asked);
        engine->store().setInt("video_continue_star", c.asked == 100 ? 20 : 0);
        // Both callbacks belong to this showing, so it starts after the request is stored and
        // before either of them.
        rewarded::android_show_reward_ad(*engine);
        if (c.closeFirst) engine->videoCallbacks().closed();
        engine->videoCallbacks().completed();
        if (!c.closeFirst) engine->videoCallbacks().closed();
        EXPECT_EQ(engine->store().getInt("video_continue"), c.want)
            << c.asked << (c.closeFirst ? " closed first" : "");
        EXPECT_EQ(engine->store().getInt("star"), c.asked == 100 ? 20 : 0) << c.asked;
    }
    // A close alone is a skipped video, and the next showing starts afresh.
    auto log = std::make_shared<CallLog>();
    auto engine = shelltest::makeEngine(shelltest::config(), log);
    rewarded::install(*engine);
    rewarded::android_show_reward_ad(*engine);
    engine->videoCallbacks().closed();
    EXPECT_EQ(engine->store().getInt("video_continue"), 3);
    engine->store().setInt("video_continue", 0);  // the screen took it
    // The first showing ended with a close and no completion. That close must not pair with this
    // showing's completion, which goes 0 to 1 and then 2.
    rewarded::android_show_reward_ad(*engine);
    engine->videoCallbacks().completed();
    engine->videoCallbacks().closed();
    EXPECT_EQ(engine->store().getInt("video_continue"), 2);
}

TEST(HostVideos, CallbacksFromAnotherThread) {
    auto log = std::make_shared<CallLog>();
    auto engine = shelltest::makeEngine(shelltest::config(), log);
    rewarded::install(*engine);
    std::thread host([&] {
        engine->videoCallbacks().completed();
        engine->videoCallbacks().closed();
    });
    // The join comes before the read, so both callbacks have finished and their writes are visible
    // here. It also keeps the engine, captured by reference, alive for the thread.
    host.join();
    EXPECT_EQ(engine->store().getInt("video_continue"), 2);
}

// --- the request order ----------------------------------------------------------------------

TEST(VideoRequest, BranchesAndTheirOrder) {
    struct Case {
        const char* name;
        int hostReady;
        bool pluginHas;
        rewarded::VideoRequest options;
        rewarded::VideoBranch branch;
        std::vector<std::string> calls;
    };
    // Each option swaps one pair of steps: the first puts the host load ahead of onShown, the
    // second puts the plugin cache ahead of the host load.
    rewarded::VideoRequest loadFirst, cacheFirst;
    loadFirst.loadBeforeOnShown = true;
    cacheFirst.cacheBeforeLoad = true;
    // The host wins even when the plugin also has a video. A plugin showing still asks the host to
    // load, and with nothing to show both sources are asked and onShown is not called.
    std::vector<Case> cases = {
        {"host ready", 1, true, {}, rewarded::VideoBranch::HostShown, {"host-show", "shown"}},
        {"plugin has one",
         0,
         true,
         {},
         rewarded::VideoBranch::PluginShown,
         {"plugin-show rewardvideo", "shown", "host-load"}},
        {"plugin has one, load first",
         0,
         true,
         loadFirst,
         rewarded::VideoBranch::PluginShown,
         {"plugin-show rewardvideo", "host-load", "shown"}},
        {"nothing to show",
         0,
         false,
         {},
         rewarded::VideoBranch::Loading,
         {"host-load", "plugin-cache rewardvideo"}},
        {"nothing to show, cache first",
         0,
         false,
         cacheFirst,
         rewarded::VideoBranch::Loading,
         {"plugin-cache rewardvideo", "host-load"}},
    };
    for (Case& c : cases) {
        auto log = std::make_shared<CallLog>();
        auto engine = shelltest::makeEngine(shelltest::config(), log);
        engine->store().setInt("android_video_ready", c.hostReady);
        log->pluginAvailable = c.pluginHas;
        // Logging the callback beside the host and plugin calls lets one list comparison check its
        // place in the order. The lambda refers to this pass's log, so it must not be called after
        // the pass ends.
        c.options.onShown = [&] { log->calls.push_back("shown"); };
        EXPECT_EQ(rewarded::request_reward_video(*engine, c.options), c.branch) << c.name;
        EXPECT_EQ(log->calls, c.calls) << c.name;
        // The ready flag ends at 0 in every branch. In the first case it starts at 1, so showing
        // the host's video has to use it up.
        EXPECT_EQ(engine->store().getInt("android_video_ready"), 0) << c.name;
    }
}

}  // namespace
