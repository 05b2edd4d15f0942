// A whole endless run through the command line: one scripted drag, then the game plays on
// by itself until the board comes down, and the dump shows the run's end.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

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
