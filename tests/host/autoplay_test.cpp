// The built-in player through the command line: it must play runs back to back (home,
// run, game over, upgrade screen, home again) with nothing but touches, the continue
// flag must decide whether the second chance is taken, and the tour must reach the other
// screens.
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
        std::vector<std::string> args{
            "--headless", "--autoplay", "--seed",    "3",
            "--clock",    "1798761600", "--profile", path("profile.sqlite")};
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
    auto r =
        play({"--frames", "30000", "--screenshot", path("shot.png"), "--dump", path("state.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GE(summaryField(r.out, R"((\d+) runs? played)"), 2) << r.out;
    EXPECT_GT(summaryField(r.out, R"(best score (\d+))"), 0) << r.out;
    EXPECT_GE(summaryField(r.out, R"(balls (\d+))"), 4) << r.out;
    EXPECT_GT(summaryField(r.out, R"(blocks broken (\d+))"), 0) << r.out;
    EXPECT_NE(r.out.find("simulated frames/s"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(path("shot.png")).compare(1, 3, "PNG"), 0);
    // A finished run went through the game over: its score reached the profile.
    std::string state = readFile(path("state.json"));
    EXPECT_EQ(summaryField(state, R"("last":(\d+))") > 0, true) << state.substr(0, 300);
    // The game posts every finished run to the leaderboard: the player must have counted
    // exactly those runs, with their scores, in order (none missed, none counted twice).
    std::vector<std::string> posted, counted;
    std::regex postedRe(R"(\["TopScore",(\d+)\])"),
        countedRe(R"(run \d+ over at frame \d+: score (\d+))");
    for (std::sregex_iterator i(state.begin(), state.end(), postedRe), end; i != end; ++i)
        posted.push_back((*i)[1]);
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), countedRe), end; i != end; ++i)
        counted.push_back((*i)[1]);
    EXPECT_EQ(counted, posted) << r.out;
    int going = r.out.find("(the last still going)") != std::string::npos ? 1 : 0;
    EXPECT_EQ(int(counted.size()) + going, summaryField(r.out, R"((\d+) runs? played)"));
}

// Without --frames the player stops by itself: after its first run, or with the tour after
// the run that follows its first tour.
TEST_F(Autoplay, WithoutFramesStopsWhenItsRunsAreOver) {
    struct Case {
        std::vector<std::string> extra;
        int runs;
    } cases[] = {{{}, 1}, {{"--autoplay-tour", "--cohort", "5"}, 2}};
    for (const auto& c : cases) {
        auto r = play(c.extra);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(summaryField(r.out, R"((\d+) runs? played)"), c.runs) << r.out;
        EXPECT_EQ(r.out.find("(the last still going)"), std::string::npos) << r.out;
        EXPECT_GT(summaryField(r.out, R"((\d+) frames at)"), 1000) << r.out;
    }
}

// The summary when the frames run out: a run still going counts as played, and a run whose
// game-over screen is still up is counted once (its line and the totals agree).
//
// Its second case leans on the seeded run 1 ending at frame 10891, which makes it a
// sentinel too: any change to the endless game's rules moves that frame. When only the
// sentinel fires, a rule changed that its own test (Difficulty, BlockHits, Death, ...)
// should have named.
TEST_F(Autoplay, SummaryCountsTheRunOnScreenOnce) {
    const struct {
        const char* frames;
        const char* played;
        bool going;
    } cases[] = {{"1000", "1 run played (the last still going)", true},
                 {"10950", "1 run played,", false}};  // run 1 is over at frame 10891
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        std::filesystem::remove(path("profile.sqlite"));
        auto r = play({"--frames", c.frames});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.played), std::string::npos) << r.out;
        if (!c.going) {
            EXPECT_EQ(summaryField(r.out, R"(run 1 over at frame (\d+))"), 10891)
                << "sentinel: the seeded run no longer ends where it did, so some rule of the "
                   "endless game has changed";
            EXPECT_EQ(summaryField(r.out, R"(run 1 over at frame \d+: score \d+, balls (\d+))"),
                      summaryField(r.out, R"(runs? played, best score \d+, balls (\d+))"));
            EXPECT_EQ(summaryField(r.out, R"(run 1 over at frame \d+: .* blocks broken (\d+))"),
                      summaryField(r.out, R"(runs? played, .* blocks broken (\d+))"));
        }
    }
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
        ASSERT_GE(summaryField(r.out, R"((\d+) runs? played)"), 1) << r.out;
        int again = summaryField(readFile(path("state.json")), R"("track_again":(\d+))");
        if (take)
            EXPECT_GE(again, 1);
        else
            EXPECT_LE(again, 0);
    }
}

// The tour between runs: every screen it visits prints a line, and the profile shows the
// taps landed (a ball bought and another equipped, the day's reward claimed, a challenge
// started); the endless game is played again afterwards.
TEST_F(Autoplay, TourVisitsTheOtherScreensBetweenRuns) {
    auto r = play({"--autoplay-tour", "--cohort", "5", "--set", "star=300", "--frames", "2500",
                   "--dump", path("state.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto line = [&](const std::string& screen) {
        std::smatch m;
        std::regex re("autoplay: visited " + screen + " at frame \\d+: ([^\\n]*)");
        return std::regex_search(r.out, m, re) ? m[1].str() : std::string("(not visited)");
    };
    std::string customize = line("customize");
    EXPECT_NE(customize.find("scrolled"), std::string::npos) << r.out;
    EXPECT_NE(customize.find("themes tab"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(customize, std::regex(R"(bought ball \d+ for \d+ stars)")))
        << r.out;
    EXPECT_NE(customize.find("equipped ball 0"), std::string::npos) << r.out;
    EXPECT_EQ(line("daily"), "claimed day 1") << r.out;
    EXPECT_EQ(line("challenge").rfind("challenge 0: ", 0), 0u) << r.out;

    std::string state = readFile(path("state.json"));
    EXPECT_EQ(summaryField(state, R"("selected_ball":(-?\d+))"), 1) << state.substr(0, 400);
    EXPECT_EQ(summaryField(state, R"("daily_days_collected":(-?\d+))"), 1);
    EXPECT_EQ(summaryField(state, R"("challenge_level":(-?\d+))"), 0);
    // Back on the home screen after the tour, the player started an endless run.
    EXPECT_GT(summaryField(r.out, R"(blocks broken (\d+), \d+ frames at)"), 0) << r.out;
}

// With nothing to spend the purchase ends in the hint panel, whose refusal offers stars
// for a video (watched: they are paid); outside cohort 5 there is no gift button, which
// the tour says, and it goes on with the rest.
TEST_F(Autoplay, TourWithoutStarsOrGiftButton) {
    auto r = play({"--autoplay-tour", "--frames", "2500", "--dump", path("state.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex(R"(visited customize .*hint panel of ball \d+ \(0 stars\), )"
                          R"(not enough stars to unlock now, watched a video for 20 stars)")))
        << r.out;
    EXPECT_GE(summaryField(readFile(path("state.json")), R"("star":(\d+))"), 20);
    EXPECT_NE(r.out.find("no daily rewards: the gift button is hidden"), std::string::npos);
    EXPECT_EQ(r.out.find("visited daily"), std::string::npos);
    EXPECT_NE(r.out.find("visited challenge"), std::string::npos) << r.out;
}

}  // namespace
