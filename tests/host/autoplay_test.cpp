// The built-in player through the command line: it must play runs back to back (home,
// run, game over, upgrade screen, home again) with nothing but touches, and the continue
// flag must decide whether the second chance is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "run_binary.h"

namespace {

using hosttest::freshDirectory;
using hosttest::readFile;
using hosttest::runVarnello;

class Autoplay : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    hosttest::RunResult play(std::vector<std::string> extra) {
        std::vector<std::string> args{"--headless", "--autoplay", "--seed", "3", "--clock",
                                      "1798761600", "--profile", path("profile.sqlite")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runVarnello(args);
    }
    std::string dir_;
};

int summaryField(const std::string& out, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(pattern))) return -1;
    return std::stoi(m[1]);
}

TEST_F(Autoplay, PlaysRunsBackToBackAndSummarises) {
    auto r = play({"--frames", "30000", "--screenshot", path("shot.png"), "--dump",
                   path("state.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(summaryField(r.out, R"((\d+) runs played)"), 2) << r.out;
    EXPECT_GT(summaryField(r.out, R"(best score (\d+))"), 0) << r.out;
    EXPECT_GE(summaryField(r.out, R"(balls (\d+))"), 4) << r.out;
    EXPECT_GT(summaryField(r.out, R"(blocks broken (\d+))"), 0) << r.out;
    EXPECT_NE(r.out.find("simulated frames/s"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(path("shot.png")).compare(1, 3, "PNG"), 0);
    // A finished run went through the game over: its score reached the profile.
    std::string state = readFile(path("state.json"));
    EXPECT_EQ(summaryField(state, R"("last":(\d+))") > 0, true) << state.substr(0, 300);
}

TEST_F(Autoplay, SameSeedReplaysTheSameGame) {
    auto a = play({"--frames", "3000"});
    std::filesystem::remove(path("profile.sqlite"));
    auto b = play({"--frames", "3000"});
    auto summary = [](const std::string& out) {
        return out.substr(0, out.find(" frames at"));  // the speed differs from run to run
    };
    EXPECT_EQ(summary(a.out), summary(b.out));
}

// With the flag the player taps the revive button and watches the video; without it, it
// declines, so no run ever counts a second chance.
TEST_F(Autoplay, ContinueFlagDecidesTheSecondChance) {
    for (bool take : {false, true}) {
        std::filesystem::remove(path("profile.sqlite"));
        std::vector<std::string> extra{"--frames", "20000", "--dump", path("state.json")};
        if (take) extra.push_back("--autoplay-continue");
        auto r = play(extra);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GE(summaryField(r.out, R"((\d+) runs played)"), 1) << r.out;
        int again = summaryField(readFile(path("state.json")), R"("track_again":(\d+))");
        if (take) EXPECT_GE(again, 1);
        else EXPECT_LE(again, 0);
    }
}

}  // namespace
