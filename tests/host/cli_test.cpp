// End-to-end runs of the varnello binary through its headless command line.
#include <SDL.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>

#include "app/desktop/leaderboard.h"
#include "app/desktop/window_geometry.h"
#include "run_binary.h"

namespace {

using hosttest::freshDirectory;
using hosttest::readFile;
using hosttest::runVarnello;
using hosttest::writeFile;

// Runs the program as a child process and judges it by what it leaves behind: exit status, printed
// text, JSON dumps and screenshots. Each fixture test gets its own directory, which holds the
// profile and the output files and is removed afterwards. A test builds arguments, and often a
// frame-by-frame script passed as input, runs the binary to its end and then parses the files it
// wrote. Exit status 2 stands for a usage or script error and 1 for other failures, so the status
// is checked before the files are read.
rapidjson::Document parseJson(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.HasParseError()) << text.substr(0, 200);
    return doc;
}

// Width and height from a PNG's header; {0, 0} when it is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
    // The size check comes first because the fields below are read by fixed offset: 8 signature
    // bytes, 4 of chunk length and 4 of chunk type put the width at 16 and the height at 20, so 24
    // bytes are needed.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        uint32_t v = 0;
        // The cast keeps a byte of 0x80 or more from being sign-extended and flooding the higher
        // bits. The bytes 00 00 04 38 build up to 4 * 256 + 56 = 1080.
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

// Gives each test a private directory, so no profile, script or dump of one test is seen by
// another. The helpers build paths inside it.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the test's own name is used, not its suite, so tests of Cli and of classes derived
        // from it need names that differ from each other.
        dir_ = freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Headless with a private profile, plus `extra`.
    hosttest::RunResult headless(std::vector<std::string> extra, const std::string& input = "") {
        std::vector<std::string> args{"--headless", "--profile", path("profile.sqlite")};
        // The extra arguments follow the fixed ones, so a test can add options but always runs
        // headless on the profile in its own directory. With "--script -" the script is read from
        // `input`.
        args.insert(args.end(), extra.begin(), extra.end());
        return runVarnello(args, input);
    }
    std::string dir_;
};

TEST_F(Cli, DumpAndScreenshotAtExit) {
    auto r = headless({"--frames", "120", "--dump", path("d.json"), "--screenshot", path("s.png"),
                       "--clock", "1798761600"});
    // A failed run ends the test here, since the dump and the picture read below may not exist.
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = parseJson(readFile(path("d.json")));
    // RapidJSON asserts when a non-object is indexed by name, so the shape is settled before any
    // field is read.
    ASSERT_TRUE(doc.IsObject());
    // Frames are numbered from 0, so the last of 120 is 119.
    EXPECT_EQ(doc["frame"].GetInt(), 119);
    EXPECT_EQ(doc["time"].GetInt64(), 1798761602);  // 120 frames at 60 fps
    for (const char* key : {"visible", "design", "content_scale", "profile", "scene", "log"}) {
        EXPECT_TRUE(doc.HasMember(key)) << key;
    }
    const auto& log = doc["log"];
    for (const char* key : {"sounds", "leaderboard", "links", "vibrations", "video_requests"}) {
        EXPECT_TRUE(log.HasMember(key)) << key;
    }
    ASSERT_TRUE(doc["scene"].IsObject());
    EXPECT_STREQ(doc["scene"]["type"].GetString(), "Scene");
    EXPECT_TRUE(doc["scene"]["children"].IsArray());
    // No --frame-size was given, so this also pins the default frame of 1080 by 1920 pixels.
    auto [w, h] = pngSize(readFile(path("s.png")));
    EXPECT_EQ(w, 1080u);
    EXPECT_EQ(h, 1920u);
}

TEST_F(Cli, TallFrameReportsItsVisibleArea) {
    auto r = headless({"--frames", "2", "--frame-size", "1080x2340", "--dump", path("d.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = parseJson(readFile(path("d.json")));
    const auto& size = doc["visible"]["size"];
    // The visible area is in design units: 1080 pixels over 180 units is 6 pixels a unit, and 2340
    // / 6 = 390. A taller frame shows more height at the same width.
    EXPECT_NEAR(size[0].GetDouble(), 180, 1e-3);
    EXPECT_NEAR(size[1].GetDouble(), 390, 1e-3);
}

TEST_F(Cli, BadScriptsExitTwoNamingTheLine) {
    struct Case {
        const char* script;
        const char* line;
    };
    // Comment and blank lines count towards the reported number. In the first script the fault is
    // that frame 5 follows frame 10, in the second an unknown verb, in the third a tap with one
    // coordinate missing.
    const Case cases[] = {
        {"# frames\n10 tap 1 1\n5 tap 1 1\n", "line 3"},
        {"1 wave\n", "line 1"},
        {"\n\n4 tap 1\n", "line 3"},
    };
    for (const Case& c : cases) {
        writeFile(path("bad.txt"), c.script);
        auto r = headless({"--script", path("bad.txt"), "--dump", path("never.json")});
        EXPECT_EQ(r.status, 2) << c.script;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        // Stopped before the first frame: nothing was written.
        EXPECT_FALSE(std::filesystem::exists(path("never.json")));
    }
}

TEST_F(Cli, BadArgumentsExitTwo) {
    // Covers a value that is not a number, an unknown option, a malformed size, a well-formed size
    // that is too large, and a preset without a value. Each must be refused with status 2 and some
    // message; the wording is left open.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"--frames", "many"},
             {"--nope"},
             {"--frame-size", "big"},
             {"--frame-size", "16384x16384"},  // far beyond what the renderer can draw
             {"--set", "x"}}) {
        auto r = headless(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_FALSE(r.err.empty());
    }
}

TEST_F(Cli, OtherFailuresExitOneWithOneLine) {
    // The arguments are well formed here and the file is what fails, hence status 1 instead of 2.
    // The message has to name the file.
    auto r = headless({"--script", path("missing.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
    // The folders in the path do not exist, and the program is expected to report that and not to
    // create them.
    r = headless({"--frames", "1", "--dump", path("no/such/dir/d.json")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("d.json"), std::string::npos) << r.err;
}

TEST_F(Cli, ScriptedOutputsTakeTheirFrame) {
    std::string script = "3 dump " + path("early.json") + "\n5 screenshot " + path("f5.png") +
                         "\n7 quit\n9 dump " + path("late.json") + "\n";
    // No --frames is given, so the script alone decides the length. Its quit at frame 7 ends the
    // run before the dump asked for at frame 9, while the --dump output is still written on the
    // way out.
    auto r = headless({"--script", "-", "--dump", path("end.json")}, script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parseJson(readFile(path("early.json")))["frame"].GetInt(), 3);
    EXPECT_EQ(pngSize(readFile(path("f5.png"))).first, 1080u);
    EXPECT_EQ(parseJson(readFile(path("end.json")))["frame"].GetInt(), 7);  // quit at 7
    EXPECT_FALSE(std::filesystem::exists(path("late.json")));
}

TEST_F(Cli, RunsUntilTheScriptIsOverPlusOneFrame) {
    auto r = headless({"--script", "-", "--dump", path("end.json")}, "10 tap 200 100\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The tap lifts at frame 11; one more frame follows.
    EXPECT_EQ(parseJson(readFile(path("end.json")))["frame"].GetInt(), 12);
}

TEST_F(Cli, PresetsAndCohortLandInTheProfile) {
    auto r = headless({"--frames", "90", "--set", "star=12", "--set", "best=340", "--cohort", "5",
                       "--dump", path("d.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto doc = parseJson(readFile(path("d.json")));
    const auto& profile = doc["profile"];
    // Indexing a missing member trips a RapidJSON assertion and would take the whole test program
    // down, so presence is asserted first.
    ASSERT_TRUE(profile.HasMember("star"));
    EXPECT_EQ(profile["star"].GetInt(), 12);
    // Both --set options must take effect: a later one adds to the earlier one and does not
    // replace it.
    EXPECT_EQ(profile["best"].GetInt(), 340);
    ASSERT_TRUE(profile.HasMember("mixpanel_cohort"));
    EXPECT_EQ(profile["mixpanel_cohort"].GetInt(), 5);
}

TEST_F(Cli, PrintsALocalLeaderboard) {
    {
        // The program derives this file from its --profile argument: profile.sqlite keeps its
        // boards in profile.leaderboard.sqlite beside it. The inner block destroys the object
        // before the binary opens the same file.
        host::LocalLeaderboard boards(path("profile.leaderboard.sqlite"));
        boards.submit("TopScore", 120, 1);
        boards.submit("TopScore", 450, 2);
        boards.submit("TopChallenges", 3, 3);
    }
    auto r = runVarnello({"--leaderboard", "TopScore", "--profile", path("profile.sqlite")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Scores come out highest first, although 120 was submitted before 450, and the entry of the
    // other board does not show up.
    EXPECT_EQ(r.out, "TopScore\n 1. 450\n 2. 120\n");
    r = runVarnello({"--leaderboard", "TopChallenges", "--profile", path("other/profile.sqlite")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "TopChallenges\n(no scores yet)\n");
    EXPECT_FALSE(std::filesystem::exists(path("other")));  // looking creates nothing
    // A name that is no board is a usage error that names the boards.
    r = runVarnello({"--leaderboard", "Bogus", "--profile", path("profile.sqlite")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("TopScore and TopChallenges"), std::string::npos) << r.err;
}

TEST_F(Cli, HelpAndVersion) {
    auto r = runVarnello({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--headless"), std::string::npos);
    r = runVarnello({"--version"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // version number itself open.
    EXPECT_EQ(r.out.rfind("varnello ", 0), 0u);
}

}  // namespace

namespace {

// Adds helpers for scripts that take dumps in mid-run: dumpAt writes the script line and dumpOf
// reads the file back under the same name.
class CliScript : public Cli {
protected:
    // Runs `script` headless and returns the dump named `name` that it wrote.
    rapidjson::Document dumpOf(const std::string& name) { return parseJson(readFile(path(name))); }
    std::string dumpAt(int frame, const std::string& name) {
        return std::to_string(frame) + " dump " + path(name) + "\n";
    }
};

TEST_F(CliScript, VideoVerbsReachTheGamesCallbacks) {
    // Away in the background, as while a real video plays, no game timer consumes the
    // mailbox between the dumps.
    std::string script = "99 background\n100 plugin-reward\n" + dumpAt(100, "rewarded.json") +
                         "101 plugin-dismiss\n" + dumpAt(101, "dismissed.json") +
                         "102 video-ready\n" + dumpAt(102, "ready.json") + "103 foreground\n";
    auto r = headless({"--script", "-"}, script);
    ASSERT_EQ(r.status, 0) << r.err;
    // The reward and this dump share frame 100. Lines of one frame take effect in script order, so
    // the dump already shows the value the reward set.
    EXPECT_EQ(dumpOf("rewarded.json")["profile"]["video_continue"].GetInt(), 1);
    // Both dismiss notifications arrive; the reward stays granted.
    auto dismissed = dumpOf("dismissed.json");
    EXPECT_EQ(dismissed["profile"]["video_continue"].GetInt(), 2);
    const auto& requests = dismissed["log"]["video_requests"];
    // Size() is unsigned, so on an empty list Size() - 1 would wrap to a huge index. The last
    // request is the one that matters: dismissing a video asks for the next one to be cached.
    ASSERT_GT(requests.Size(), 0u);
    EXPECT_STREQ(requests[requests.Size() - 1].GetString(), "plugin-cache");
    EXPECT_EQ(dumpOf("ready.json")["profile"]["android_video_ready"].GetInt(), 1);
}

TEST_F(CliScript, BackgroundStopsGameTimeUntilForeground) {
    // The launch picture holds one second of game time; 40 frames away delay it by 40.
    std::string script = "30 background\n" + dumpAt(65, "away.json") + "70 foreground\n" +
                         dumpAt(95, "back.json") + dumpAt(120, "later.json");
    auto r = headless({"--script", "-"}, script);
    ASSERT_EQ(r.status, 0) << r.err;
    // The launch scene is recognised by its shape: exactly one child, and that a Sprite. The count
    // is tested first so that kids[0] exists.
    auto launchShowing = [](const rapidjson::Document& d) {
        const auto& kids = d["scene"]["children"];
        return kids.Size() == 1 && std::string(kids[0]["type"].GetString()) == "Sprite";
    };
    // At 60 frames a second the picture needs 60 frames of game time. Frame 65 has had 30 of them,
    // frame 95 has 30 + 25 = 55, and frame 120 has 30 + 50 = 80. If time ran on in the background,
    // the picture would be gone by frame 65.
    EXPECT_TRUE(launchShowing(dumpOf("away.json")));
    EXPECT_TRUE(launchShowing(dumpOf("back.json")));
    EXPECT_FALSE(launchShowing(dumpOf("later.json")));
}

TEST_F(CliScript, TouchesArriveInDesignUnits) {
    // A drag on the home screen's field turns the cannon and starts the run: the balls
    // resting in mid-field get their gravity.
    auto restingBalls = [](const rapidjson::Value& node, auto& self) -> int {
        // Counts a node that has a body, a tag above the limit and gravity switched off. HasMember
        // has to stand first, because only nodes with a body carry that field.
        int n = node.HasMember("body") && node["tag"].GetInt() > 1000000 &&
                        !node["body"]["gravity"].GetBool()
                    ? 1
                    : 0;
        // The lambda receives itself as `self`, since it cannot use its own name while its type is
        // still being deduced. The sum covers the whole tree below the node.
        for (const auto& c : node["children"].GetArray()) n += self(c, self);
        return n;
    };
    std::string script = dumpAt(90, "before.json") + "100 touch-begin 300 200\n" +
                         "102 touch-move 280 210\n" + "104 touch-end 280 210\n" +
                         dumpAt(110, "after.json");
    auto r = headless({"--script", "-"}, script);
    ASSERT_EQ(r.status, 0) << r.err;
    auto before = dumpOf("before.json");
    auto after = dumpOf("after.json");
    int resting = restingBalls(before["scene"], restingBalls);
    // Without any resting ball beforehand, the comparison below would prove nothing about the
    // touch.
    ASSERT_GT(resting, 0) << "the home screen shows its resting balls";
    // Only a drop is required, not zero, so some balls may still be at rest six frames after the
    // finger lifts.
    EXPECT_LT(restingBalls(after["scene"], restingBalls), resting);
}

}  // namespace

namespace {

// The usable area of SDL's dummy display, as the program sees it.
host::WindowRect dummyDisplayArea() {
    // The hint must be set before the video subsystem starts, because that is when SDL picks its
    // driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Rect r{0, 0, 0, 0};
    // If the query fails the rectangle keeps its zeros, which the caller catches by asserting a
    // positive height.
    SDL_GetDisplayUsableBounds(0, &r);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return {r.x, r.y, r.w, r.h};
}

// The window path on SDL's dummy video driver: no display needed, the same loop runs.
// The window fits the display (1024 x 768 here), portrait shape kept, so a phone-sized
// frame does not open taller than the screen.
TEST_F(Cli, WindowRunsItsFramesAndShowsThem) {
    // An empty `size` stands for a run without --frame-size; w and h are the picture size expected
    // for it.
    struct Case {
        std::vector<std::string> size;
        uint32_t w, h;
    };
    const host::WindowRect area = dummyDisplayArea();
    ASSERT_GT(area.h, 0);
    const host::WindowRect fitDefault = host::fitToArea(432, 768, area);
    const host::WindowRect fitPhone = host::fitToArea(1080, 1920, area);
    // Makes sure the phone-sized case really has to shrink on this display; otherwise it would not
    // exercise the fitting. 360 by 620 already fits and must come through unchanged.
    ASSERT_LT(fitPhone.h, 1920);
    const Case cases[] = {
        {{}, uint32_t(fitDefault.w), uint32_t(fitDefault.h)},
        {{"--frame-size", "360x620"}, 360, 620},
        {{"--frame-size", "1080x1920"}, uint32_t(fitPhone.w), uint32_t(fitPhone.h)}};
    for (const Case& c : cases) {
        std::filesystem::remove(path("w.sqlite"));  // no remembered window
        std::vector<std::string> args{"--profile",    path("w.sqlite"), "--frames", "20",
                                      "--screenshot", path("w.png"),    "--dump",   path("w.json")};
        args.insert(args.end(), c.size.begin(), c.size.end());
        auto r = runVarnello(args);
        ASSERT_EQ(r.status, 0) << r.err;
        auto [w, h] = pngSize(readFile(path("w.png")));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(parseJson(readFile(path("w.json")))["frame"].GetInt(), 19);
    }
}

}  // namespace

namespace {

TEST_F(Cli, ClockAndTimeZoneReachStartUp) {
    // 1798761600 is midnight UTC; the first launch counts the day from local midnight.
    struct Case {
        const char* tz;
        int64_t midnight;
    };
    // Tokyo is 9 hours ahead, so it is 09:00 there and the day began 9 hours earlier. New York is
    // 5 hours behind in winter, so it is 19:00 on the day before and that day began 19 hours
    // earlier.
    const Case cases[] = {{"UTC", 1798761600},
                          {"Asia/Tokyo", 1798761600 - 9 * 3600},
                          {"America/New_York", 1798761600 - 19 * 3600}};
    for (const Case& c : cases) {
        // Each zone needs a first launch; a profile kept from the previous case would already hold
        // a base time.
        std::filesystem::remove(path("profile.sqlite"));
        auto r = headless(
            {"--frames", "80", "--clock", "1798761600", "--tz", c.tz, "--dump", path("d.json")});
        ASSERT_EQ(r.status, 0) << r.err;
        auto doc = parseJson(readFile(path("d.json")));
        EXPECT_EQ(doc["profile"]["daily_basetime"].GetInt64(), c.midnight) << c.tz;
        EXPECT_EQ(doc["profile"]["consecutive_login"].GetInt(), 1) << c.tz;
    }
}

TEST_F(Cli, AFixedClockAndSeedReplayExactly) {
    std::string script = "100 touch-begin 300 200\n110 touch-move 250 220\n120 touch-end 250 220\n";
    std::string dumps[2];
    for (std::string& d : dumps) {
        // The profile is saved state that the first run changes, so the second must also start
        // without one. Clock, seed, time zone and script are then the same for both.
        std::filesystem::remove(path("profile.sqlite"));
        auto r = headless({"--frames", "400", "--clock", "1798761600", "--seed", "7", "--tz", "UTC",
                           "--script", "-", "--dump", path("d.json")},
                          script);
        ASSERT_EQ(r.status, 0) << r.err;
        d = readFile(path("d.json"));
    }
    // Two empty files would also compare equal, so the dump must have content before the match
    // means anything.
    EXPECT_FALSE(dumps[0].empty());
    EXPECT_EQ(dumps[0], dumps[1]);
}

}  // namespace
