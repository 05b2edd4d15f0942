/*
 * Exercises the local score boards by submitting scores and reading them back with top, then
 * checks the printed text and the path rules. Tests that need a file work in a temporary directory
 * of their own, which they delete as their last step. The closing two tests derive the board's
 * path from the profile's path and the default profile path from the environment.
 */
#include "app/desktop/leaderboard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/desktop/paths.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The process id keeps test processes that run side by side apart, and remove_all clears what an
// earlier process with the same id left, so the caller starts empty.
fs::path freshDir(const std::string& name) {
    fs::path dir =
        fs::temp_directory_path() / ("varnello-host-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(Leaderboard, BoardsAreSeparateAndSortedBestFirst) {
    LocalLeaderboard boards("");
    boards.submit("TopScore", 120, 10);
    boards.submit("TopScore", 300, 11);
    boards.submit("TopChallenges", 4, 12);
    // Goes in last but with the smallest time, so insertion order alone would put it in the wrong
    // place. The expected order is 300, then 120 at time 9, then 120 at time 10.
    boards.submit("TopScore", 120, 9);
    auto top = boards.top("TopScore", 10);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].score, 300);
    EXPECT_EQ(top[1].score, 120);
    EXPECT_EQ(top[1].time, 9);  // equal scores: the earlier first
    EXPECT_EQ(boards.top("TopChallenges", 10).size(), 1u);
    EXPECT_TRUE(boards.top("Nope", 10).empty());
}

TEST(Leaderboard, TopTenOnly) {
    LocalLeaderboard boards("");
    for (int i = 0; i < 25; ++i) boards.submit("TopScore", i, i);
    auto top = boards.top("TopScore", 10);
    ASSERT_EQ(top.size(), 10u);
    EXPECT_EQ(top.front().score, 24);
    EXPECT_EQ(top.back().score, 15);
}

TEST(Leaderboard, NamesAreDataNotSql) {
    LocalLeaderboard boards("");
    // The quote would end a string literal if the name were pasted into the statement. The submit
    // to TopScore afterwards shows that the table still exists.
    const std::string evil = "x'); DROP TABLE scores; --";
    EXPECT_TRUE(boards.submit(evil, 5, 1));
    EXPECT_TRUE(boards.submit("TopScore", 7, 1));
    EXPECT_EQ(boards.top(evil, 10).size(), 1u);
    EXPECT_EQ(boards.top("TopScore", 10).size(), 1u);
}

TEST(Leaderboard, ScoresSurviveReopening) {
    fs::path dir = freshDir("board");
    std::string path = (dir / "p.leaderboard.sqlite").string();
    { LocalLeaderboard(path).submit("TopScore", 42, 1); }
    // The first object is a temporary destroyed at the end of its statement, so this one opens the
    // file anew and the 42 must come from disk.
    auto top = LocalLeaderboard(path).top("TopScore", 10);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].score, 42);
    fs::remove_all(dir);
}

TEST(Leaderboard, AnUnusableFileFallsBackToMemory) {
    fs::path dir = freshDir("bad");
    LocalLeaderboard boards((dir / "missing-dir" / "x.sqlite").string());
    EXPECT_TRUE(boards.submit("TopScore", 1, 1));
    EXPECT_EQ(boards.top("TopScore", 10).size(), 1u);
    fs::remove_all(dir);
}

TEST(Leaderboard, PrintedText) {
    EXPECT_EQ(formatLeaderboard("TopScore", {}), "TopScore\n(no scores yet)\n");
    EXPECT_EQ(formatLeaderboard("TopScore", {{300, 1}, {12, 2}}), "TopScore\n 1. 300\n 2. 12\n");
}

TEST(Paths, LeaderboardSitsBesideTheProfile) {
    EXPECT_EQ(leaderboardPathFor("/a/b/profile.sqlite"), "/a/b/profile.leaderboard.sqlite");
    EXPECT_EQ(leaderboardPathFor("/a/p"), "/a/p.leaderboard.sqlite");
    EXPECT_EQ(leaderboardPathFor(""), "");
    EXPECT_EQ(leaderboardPathFor(":memory:"), "");
}

TEST(Paths, DefaultProfileFollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before the first setenv, which may invalidate the pointer getenv returned.
    std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(defaultProfilePath(), "/data/home/varnello/profile.sqlite");
    setenv("XDG_DATA_HOME", "relative", 1);  // invalid by the XDG rules
    // Searched for rather than compared, because the part before it depends on the user's home
    // directory.
    EXPECT_NE(defaultProfilePath().find("/.local/share/varnello/profile.sqlite"),
              std::string::npos);
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace host
