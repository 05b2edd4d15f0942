// A whole endless run through the command line: one scripted drag, then the game plays on
// by itself until the board comes down, and the dump shows the run's end.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/run_game.h"

namespace {

namespace fs = std::filesystem;

using test_common::read_file;
using test_common::run;

}  // namespace

TEST(CommandLine, ScriptedRunFromFirstTouchToGameOver) {
    fs::path dir = fs::temp_directory_path() / ("varnello-endless-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << "90 touch-begin 240 100\n"
                                         "92 touch-move 260 105\n"
                                         "94 touch-end 260 105\n";
    int status = run({VARNELLO_BINARY, "--headless", "--frames", "6000", "--seed", "3", "--clock",
                      "1798761600", "--profile", (dir / "profile.db").string(), "--script",
                      (dir / "script.txt").string(), "--dump", (dir / "dump.json").string()});
    ASSERT_EQ(status, 0);
    rapidjson::Document d;
    d.Parse(read_file(dir / "dump.json").c_str());
    ASSERT_TRUE(d.IsObject());
    const auto& profile = d["profile"];
    EXPECT_EQ(profile["played_time"].GetInt(), 1);
    const auto& board = d["log"]["leaderboard"];
    ASSERT_TRUE(board.IsArray());
    ASSERT_EQ(board.Size(), 1u) << "one game over";
    EXPECT_STREQ(board[0][0].GetString(), "TopScore");
    EXPECT_EQ(board[0][1].GetInt(), profile["last"].GetInt());
    EXPECT_GT(profile["last"].GetInt(), 0);
    fs::remove_all(dir);
}
