// The built-in challenge player through the command line: every shipped challenge must be
// won in the real game, headless, through nothing but touches (home screen, selection
// list, detail panel, the game, the result panel and back home). The challenges are
// split into groups so that a parallel test run spreads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "app/desktop/options.h"
#include "run_binary.h"

namespace {

using hosttest::freshDirectory;
using hosttest::runVarnello;

constexpr int kChallenges = 48;
constexpr int kGroupSize = 6;

class ChallengeAutoplay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = freshDirectory("chaplay-" + name);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    hosttest::RunResult play(const std::string& which, std::vector<std::string> extra = {}) {
        std::filesystem::remove(dir_ + "/profile.sqlite");
        std::vector<std::string> args{
            "--headless", "--autoplay-challenge",  which, "--seed", "1", "--clock", "1798761600",
            "--profile",  dir_ + "/profile.sqlite"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runVarnello(args);
    }
    std::string dir_;
};

class ChallengeGroup : public ChallengeAutoplay, public ::testing::WithParamInterface<int> {};

TEST_P(ChallengeGroup, EveryChallengeIsWon) {
    const int first = GetParam() * kGroupSize;
    for (int k = first; k < first + kGroupSize && k < kChallenges; ++k) {
        auto r = play(std::to_string(k));
        EXPECT_EQ(r.status, 0) << "challenge " << k << "\n" << r.out << r.err;
        std::regex won("challenge " + std::to_string(k) + ": won on try \\d+ at frame \\d+\n");
        EXPECT_TRUE(std::regex_search(r.out, won)) << r.out;
        EXPECT_NE(r.out.find("challenge autoplay: 1 of 1 challenges won"), std::string::npos)
            << r.out;
        // Reading a level is quiet: no line per cell.
        EXPECT_EQ(r.err.find("value: "), std::string::npos) << r.err.substr(0, 400);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ChallengeGroup,
                         ::testing::Range(0, (kChallenges + kGroupSize - 1) / kGroupSize),
                         [](const ::testing::TestParamInfo<int>& info) {
                             int first = info.param * kGroupSize;
                             return "c" + std::to_string(first) + "to" +
                                    std::to_string(first + kGroupSize - 1);
                         });

// A premium challenge of the premium cohort is locked: the player unlocks it with the
// stars the profile holds, through the detail panel, and then plays it.
TEST_F(ChallengeAutoplay, UnlocksAPremiumChallengeWithStars) {
    auto r = play("36", {"--cohort", "21", "--set", "star=500", "--dump", dir_ + "/state.json"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("challenge 36: won on try"), std::string::npos) << r.out;
    std::string state = hosttest::readFile(dir_ + "/state.json");
    EXPECT_NE(state.find("\"challenge_premium_unlocked36\":1"), std::string::npos);
    EXPECT_NE(state.find("\"challenge36\":1"), std::string::npos);
}

// Without the stars the premium challenge stays locked: the player gives up, goes home
// and the run fails.
TEST_F(ChallengeAutoplay, ALockedChallengeWithoutStarsFails) {
    auto r = play("40", {"--cohort", "21", "--set", "star=499"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("challenge 40: not won (locked"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 of 1 challenges won"), std::string::npos) << r.out;
}

TEST_F(ChallengeAutoplay, AChallengeOutsideTheCatalogueIsABadArgument) {
    auto r = play("48");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("challenge 48 is not in the catalogue"), std::string::npos) << r.err;
}

// With --frames the run stops there, whether or not the player is done; an unfinished
// challenge is named and counts as not won.
TEST_F(ChallengeAutoplay, FramesCutTheRunShort) {
    auto r = play("all", {"--frames", "300"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("challenge 0: not finished when the run stopped"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("0 of 48 challenges won"), std::string::npos) << r.out;
}

// The window path (SDL's dummy video driver) runs the same player; its frames pace in real
// time, so only a short stretch is played here.
TEST_F(ChallengeAutoplay, RunsInTheWindowToo) {
    std::vector<std::string> common{"--seed",     "1",         "--clock",
                                    "1798761600", "--profile", dir_ + "/window.sqlite"};
    auto args = common;
    args.insert(args.end(), {"--autoplay-challenge", "0", "--frames", "90"});
    auto r = runVarnello(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("challenge 0: not finished when the run stopped"), std::string::npos)
        << r.out;
    args = common;
    args.insert(args.end(), {"--autoplay-challenge", "99"});
    r = runVarnello(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("challenge 99 is not in the catalogue"), std::string::npos) << r.err;
}

TEST(ChallengeAutoplayOption, NamesOneChallengeOrAll) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> which;  // nullopt: an error
        int tries = 3;
    };
    const Case cases[] = {
        {{"--autoplay-challenge", "12"}, 12},
        {{"--autoplay-challenge=0"}, 0},
        {{"--autoplay-challenge", "all"}, host::Options::kAllChallenges},
        {{"--autoplay-challenge", "all", "--autoplay-challenge-tries", "5"},
         host::Options::kAllChallenges,
         5},
        {{"--autoplay-challenge", "-1"}, std::nullopt},
        {{"--autoplay-challenge", "twelve"}, std::nullopt},
        {{"--autoplay-challenge"}, std::nullopt},
        {{"--autoplay-challenge", "3", "--autoplay-challenge-tries", "0"}, std::nullopt},
        {{"--autoplay", "--autoplay-challenge", "3"}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto result = host::parseOptions(c.args);
        auto* o = std::get_if<host::Options>(&result);
        if (!c.which) {
            EXPECT_FALSE(o) << c.args.back();
            continue;
        }
        ASSERT_TRUE(o) << std::get<host::OptionsError>(result).message;
        EXPECT_EQ(o->autoplayChallenge, c.which);
        EXPECT_EQ(o->autoplayChallengeTries, c.tries);
        EXPECT_FALSE(o->autoplay);
    }
    auto plain = host::parseOptions({"--headless"});
    EXPECT_FALSE(std::get<host::Options>(plain).autoplayChallenge);
}

}  // namespace
