// The whole start-up on a headless engine: launch picture, root scene, the first-launch
// profile, daily launches across restarts, the host's cohort hook, and the flush when the
// app leaves the foreground.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "fixture.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "shell/app.h"

namespace {

using shelltest::CallLog;

// Members are destroyed in reverse order, so the engine goes first and the log its providers
// record into is still there while it shuts down.
struct Launched {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::unique_ptr<eng::Engine> engine;
};

// The shipped resources, so the launch picture and whatever the game layer reads are real.
eng::EngineConfig shipped(const std::string& profile = "") {
    return shelltest::config(VARNELLO_RESOURCE_DIR, profile);
}

// The fake providers go in before launch, so calls made during launch are logged as well. The
// default of 70 frames at 1/60 s is about 1.17 s, enough to get past the one-second launch picture
// and into the root scene.
Launched launchEngine(eng::EngineConfig cfg, shell::HostHooks hooks = {}, int frames = 70) {
    Launched l;
    l.engine = shelltest::makeEngine(cfg, l.log);
    shell::launch(*l.engine, std::move(hooks));
    shelltest::runFrames(*l.engine, frames);
    return l;
}

// A key stored as 0 is left out, so a comparison with this map cannot tell it from a key that was
// never written.
std::map<std::string, int> nonZero(const eng::SettingsStore& store) {
    std::map<std::string, int> out;
    for (auto& [k, v] : store.all()) {
        if (v != 0) out[k] = v;
    }
    return out;
}

TEST(Launch, LaunchPictureForOneSecondThenRootScene) {
    // 30 frames are half a second, so the launch picture is still showing.
    Launched l = launchEngine(shipped(), {}, 30);
    eng::Engine& e = *l.engine;
    auto intro = e.director().runningScene();
    ASSERT_TRUE(intro);
    EXPECT_EQ(intro->physicsWorld(), nullptr);
    ASSERT_EQ(intro->children().size(), 1u);
    const eng::Node& picture = *intro->children()[0];
    EXPECT_EQ(picture.frameName(), "launch-640x1136.png");
    EXPECT_FLOAT_EQ(picture.scaleX(), 1.2f);
    eng::Vec2 centre =
        e.director().visibleOrigin() +
        eng::Vec2{e.director().visibleSize().width / 2, e.director().visibleSize().height / 2};
    EXPECT_EQ(picture.position(), centre);
    // Only the plugin's start is logged this early. The video caching and the host's load come
    // once the root scene takes over, as the longer list at the end of the test shows.
    EXPECT_EQ(l.log->calls, std::vector<std::string>{"plugin-init"});

    // These 40 frames bring the total to 70, about 1.17 s, so the switch at one second has
    // happened.
    shelltest::runFrames(e, 40);
    auto root = e.director().runningScene();
    ASSERT_NE(root, intro);
    ASSERT_NE(root->physicsWorld(), nullptr);
    EXPECT_FALSE(root->physicsWorld()->autoStep());
    EXPECT_EQ(root->physicsWorld()->gravity(), (eng::Vec2{0, -50}));
    // A child with tag 1 in a scene with a physics world is also what the cohort test below takes
    // as the sign of the game layer.
    auto game = root->childByTag(1);
    ASSERT_TRUE(game);
    EXPECT_EQ(game->localZOrder(), 100);
    // The loop counts rather than stopping at the first match, so a second BackLayer would fail
    // the test too.
    int backLayers = 0;
    for (auto& child : root->children()) {
        if (child->className() == "BackLayer") {
            ++backLayers;
            EXPECT_EQ(child->localZOrder(), -1);
        }
    }
    EXPECT_EQ(backLayers, 1);
    EXPECT_EQ(l.log->calls,
              (std::vector<std::string>{"plugin-init", "plugin-cache rewardvideo", "host-load"}));
    EXPECT_NE(l.log->listener, nullptr);
}

TEST(Launch, FirstLaunchWritesExactlyTheStartProfile) {
    Launched l = launchEngine(shipped());
    // The whole map is compared, so an extra non-zero setting fails just as a missing one does.
    // The base time is the local midnight, 1798729200, which still fits an int. The day number is
    // 1798761600 / 86400 = 20819; dividing the base time instead would give 20818, because
    // midnight in Tokyo still falls on the previous UTC day.
    std::map<std::string, int> want = {
        {"ball0.png", 1},
        {"used1", 1},
        {"unlockedtheme1", 1},
        {"usedtheme1", 1},
        {"sound", 1},
        {"vibe", 1},
        {"balls", 4},
        {"power", 1},
        {"speed", 1},
        {"selected_ball", 1},
        {"selected_theme", 1},
        {"star_multiplier", 1},
        {"mixpanel_cohort", -1},
        {"consecutive_login", 1},
        {"daily_basetime", static_cast<int>(shelltest::kTokyoMidnight)},
        {"daily_run_start_day", static_cast<int>(shelltest::kEpoch / 86400)},
        {"consecutive_login_day", static_cast<int>(shelltest::kEpoch / 86400)},
    };
    EXPECT_EQ(nonZero(l.engine->store()), want);
    // The map above drops zeros, so these two settings are read one by one.
    EXPECT_EQ(l.engine->store().getInt("video_continue"), 0);
    EXPECT_EQ(l.engine->store().getInt("android_video_ready"), 0);
}

TEST(Launch, FirstLaunchProfileIsOnDisk) {
    shelltest::TempDir dir;
    std::string path = dir.file("profile.db");
    { Launched l = launchEngine(shipped(path)); }
    // The engine was destroyed at the end of the block above, so these values can come only from
    // the file.
    eng::SettingsStore reopened(path);
    EXPECT_EQ(reopened.getInt("consecutive_login"), 1);
    EXPECT_EQ(reopened.getInt("mixpanel_cohort"), -1);
    EXPECT_EQ(reopened.getInt("balls"), 4);
}

TEST(Launch, DailyLaunchesAcrossRestarts) {
    shelltest::TempDir dir;
    // All the restarts share this one profile, and each start builds on what the one before it
    // stored. The rows below must therefore stay in time order.
    std::string path = dir.file("profile.db");
    struct Restart {
        int64_t at;
        int wantCount;
        int64_t wantBase;
    };
    const int64_t midnight = shelltest::kTokyoMidnight;
    // The base is the midnight on which the run began, not that of the latest launch. In the third
    // row it is 06:00 on the next day: the count rises to 2 and the base stays put. In the last
    // row the gap breaks the run, so the count returns to 1 and the base moves to that day's
    // midnight.
    const Restart restarts[] = {
        {shelltest::kEpoch, 1, midnight},                        // first start, 09:00 local
        {shelltest::kEpoch + 10 * 3600, 1, midnight},            // same day, 19:00
        {midnight + 30 * 3600, 2, midnight},                     // 30 h after the base
        {midnight + 5 * 86400 + 3600, 1, midnight + 5 * 86400},  // days missed: a new run
    };
    for (const Restart& r : restarts) {
        eng::EngineConfig cfg = shipped(path);
        cfg.clock = r.at;
        // `l` is destroyed at the end of each round, so the profile is released before the next
        // engine opens it.
        Launched l = launchEngine(cfg);
        EXPECT_EQ(l.engine->store().getInt("consecutive_login"), r.wantCount) << r.at;
        EXPECT_EQ(l.engine->store().getInt("daily_basetime"), static_cast<int>(r.wantBase)) << r.at;
    }
}

TEST(Launch, SoundFlagSetsTheEffectVolume) {
    struct Case {
        int sound;
        bool muted;
        int after;
    };
    // A `sound` of 0 means that nothing is written beforehand, as on a first launch, and launch
    // then stores 1. An existing 1 or -1 is kept, and only -1 mutes.
    for (Case c : {Case{0, false, 1}, Case{1, false, 1}, Case{-1, true, -1}}) {
        auto log = std::make_shared<CallLog>();
        auto engine = shelltest::makeEngine(shipped(), log);
        // The default is read before launch, since launch may set the volume to 0. No frames run
        // here, so the volume has to be right as soon as launch returns.
        float defaultVolume = engine->audio().effectsVolume();
        if (c.sound) engine->store().setInt("sound", c.sound);
        shell::launch(*engine);
        EXPECT_FLOAT_EQ(engine->audio().effectsVolume(), c.muted ? 0.0f : defaultVolume) << c.sound;
        EXPECT_EQ(engine->store().getInt("sound"), c.after);
    }
}

TEST(Launch, HostCohortIsWrittenAfterTheResetAndBeforeTheGameLayer) {
    // Both start values are ones the checks reject, so the test also fails if the hook is never
    // called.
    int seenCohort = 0;
    bool gameLayerExisted = true;
    shell::HostHooks hooks;
    hooks.afterCohortReset = [&](eng::Engine& e) {
        seenCohort = e.store().getInt("mixpanel_cohort");
        auto scene = e.director().runningScene();
        // The launch picture's scene has no physics world, so the checks run from left to right
        // and stop at the first thing that is missing.
        gameLayerExisted = scene && scene->physicsWorld() && scene->childByTag(1);
        // If the reset ran after the hook, the final value would be -1 again instead of 5.
        e.store().setInt("mixpanel_cohort", 5);
        e.store().flush();
    };
    Launched l = launchEngine(shipped(), hooks);
    EXPECT_EQ(seenCohort, -1);
    EXPECT_FALSE(gameLayerExisted);
    EXPECT_EQ(l.engine->store().getInt("mixpanel_cohort"), 5);
}

// --- the flush when the app leaves ---------------------------------------------------------

enum class Leave { Nothing, ShellBackground, EngineBackground, Quit };

// In a child process: launch, write a star the way a run does (no flush of its own), leave
// as asked, then report and wait to be killed. Returns the star on disk afterwards.
int starAfterKill(Leave leave) {
    // Only the parent removes this folder: the child never returns from this function, so its copy
    // of the object is never destroyed.
    shelltest::TempDir dir;
    std::string path = dir.file("profile.db");
    // The child sends one byte through this pipe once it has left the app as asked, so the parent
    // does not kill it too early.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        auto log = std::make_shared<CallLog>();
        auto engine = shelltest::makeEngine(shipped(path), log);
        shell::launch(*engine);
        shelltest::runFrames(*engine, 70);
        engine->store().setInt("star", 12);
        // Leave::Nothing matches none of these lines, so the star stays a pending write.
        if (leave == Leave::ShellBackground) shell::enterBackground(*engine);
        if (leave == Leave::EngineBackground) engine->enterBackground();
        if (leave == Leave::Quit) shell::quit(*engine);
        char byte = 1;
        // _exit ends the child without running destructors or exit handlers, so the test framework
        // copied by the fork does not carry on in a second process.
        if (write(ready[1], &byte, 1) != 1) _exit(3);
        // Waiting here keeps the engine alive. Returning would destroy it, and the result would no
        // longer show what leaving the app alone had saved.
        for (;;) pause();
    }
    // With the parent's write end closed, the read below returns 0 if the child dies before
    // reporting. If it stayed open, that read would block forever.
    close(ready[1]);
    char byte = 0;
    ssize_t got = read(ready[0], &byte, 1);
    close(ready[0]);
    // SIGKILL cannot be caught, so the child gets no chance to save anything more. The wait that
    // follows makes sure it is gone before the profile is reopened.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 matches neither 0 nor 12, so a child that never reported fails every case, including the
    // one that expects the star to be lost.
    if (got != 1) return -1;
    eng::SettingsStore reopened(path);
    return reopened.getInt("star");
}

TEST(LeavingTheApp, BackgroundAndQuitKeepUnflushedWrites) {
    struct Case {
        const char* name;
        Leave leave;
        int star;
    };
    // The first row is the control: it shows that the star is not saved by itself, so the 12 in
    // the other rows comes from the way the app was left.
    const Case cases[] = {
        {"killed in the foreground loses the pending write", Leave::Nothing, 0},
        {"shell background", Leave::ShellBackground, 12},
        {"engine background hook", Leave::EngineBackground, 12},
        {"quit", Leave::Quit, 12},
    };
    for (const Case& c : cases) EXPECT_EQ(starAfterKill(c.leave), c.star) << c.name;
}

// Only the director's animating flag is checked, straight after each call, with no frames run in
// between.
TEST(LeavingTheApp, BackgroundStopsFramesAndForegroundResumes) {
    Launched l = launchEngine(shipped());
    shell::enterBackground(*l.engine);
    EXPECT_FALSE(l.engine->director().isAnimating());
    shell::enterForeground(*l.engine);
    EXPECT_TRUE(l.engine->director().isAnimating());
}

}  // namespace
