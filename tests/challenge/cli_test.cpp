// Whole challenges through the command line: from the home screen's challenge button to
// the result, driven by a script, judged by the dump.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/run_game.h"

namespace {

namespace fs = std::filesystem;

using test_common::read_file;
using test_common::run;

// Runs the script for `frames` frames and parses the dump.
rapidjson::Document play(const std::string& name, const std::string& script, int frames) {
    fs::path dir =
        fs::temp_directory_path() / ("varnello-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt") << script;
    int status = run({VARNELLO_BINARY, "--headless", "--frames", std::to_string(frames), "--seed",
                      "3", "--clock", "1798761600", "--tz", "UTC", "--lang", "en", "--profile",
                      (dir / "profile.db").string(), "--script", (dir / "script.txt").string(),
                      "--dump", (dir / "dump.json").string()});
    rapidjson::Document d;
    if (status == 0) d.Parse(read_file(dir / "dump.json").c_str());
    fs::remove_all(dir);
    return d;
}

// The home screen's challenge button, then a tile of the list (scrolled to the top), then
// play. On the default 1080 x 1920 frame the visible centre is (240, 160).
std::string open_challenge(const char* tileX, const char* tileY) {
    return std::string("90 tap 285 135\n") + "150 tap " + tileX + " " + tileY + "\n" +
           "180 tap 240 102\n";
}

}  // namespace

TEST(ChallengeCommandLine, WinsABreakCounterChallenge) {
    std::string script = open_challenge("240", "200");  // challenge 2: break 15 blocks
    script += "230 touch-begin 240 160\n";
    const int xs[] = {200, 230, 260, 280};
    for (int i = 0; i < 40; ++i)
        script +=
            std::to_string(240 + 60 * i) + " touch-move " + std::to_string(xs[i % 4]) + " 220\n";
    auto d = play("challenge-win", script, 2700);
    ASSERT_TRUE(d.IsObject());
    const auto& profile = d["profile"];
    EXPECT_EQ(profile["challenge_level"].GetInt(), 1);
    EXPECT_EQ(profile["challenge1"].GetInt(), 1);
    EXPECT_EQ(profile["track_challenge"].GetInt(), 1);
    EXPECT_EQ(profile["star"].GetInt(), 10);
    const auto& board = d["log"]["leaderboard"];
    ASSERT_TRUE(board.IsArray());
    ASSERT_EQ(board.Size(), 1u);
    EXPECT_STREQ(board[0][0].GetString(), "TopChallenges");
    EXPECT_EQ(board[0][1].GetInt(), 1);
}

TEST(ChallengeCommandLine, LosesACountdownChallengeLeftAlone) {
    // Challenge 4: clear the board in 50 seconds; nobody touches the field.
    auto d = play("challenge-lose", open_challenge("187", "140"), 3300);
    ASSERT_TRUE(d.IsObject());
    const auto& profile = d["profile"];
    EXPECT_EQ(profile["challenge_level"].GetInt(), 3);
    EXPECT_FALSE(profile.HasMember("challenge3") && profile["challenge3"].GetInt() != 0);
    const auto& board = d["log"]["leaderboard"];
    ASSERT_TRUE(board.IsArray());
    ASSERT_EQ(board.Size(), 1u);
    EXPECT_STREQ(board[0][0].GetString(), "TopChallenges");
    EXPECT_EQ(board[0][1].GetInt(), 0);
}

// The progress bar at 6 / 144, on a screenshot of the selection screen: every green pixel
// of the fill has the white of the bar's back above and below it, never the dark band.
TEST(ChallengeSelectionOnScreen, ASmallProgressFillStaysInsideTheBar) {
    fs::path dir = fs::temp_directory_path() / ("varnello-fill-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "script.txt")
        << "90 tap 285 135\n150 screenshot " << (dir / "shot.png").string() << "\n151 quit\n";
    ASSERT_EQ(
        run({VARNELLO_BINARY, "--headless", "--seed", "3", "--clock", "1798761600", "--tz", "UTC",
             "--lang", "en", "--profile", (dir / "profile.db").string(), "--set", "challenge0=3",
             "--set", "challenge1=3", "--script", (dir / "script.txt").string()}),
        0);
    SDL_Surface* raw = IMG_Load((dir / "shot.png").string().c_str());
    ASSERT_NE(raw, nullptr);
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    auto at = [&](int x, int y) {
        const Uint8* p = static_cast<const Uint8*>(shot->pixels) + y * shot->pitch + x * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto green = [](std::array<int, 3> c) {
        return c[0] < 90 && c[1] > 200 && c[2] > 80 && c[2] < 180;
    };
    auto white = [](std::array<int, 3> c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; };
    // The bar sits at cy + 123 (y 37 of 320 from the top of the 1920-pixel frame).
    int greens = 0, outside = 0;
    for (int x = 150; x < 600; ++x) {
        for (int y = 130; y < 320; ++y) {
            if (!green(at(x, y))) continue;
            ++greens;
            int up = y, down = y;
            while (up > 0 && green(at(x, up))) --up;
            while (down < shot->h - 1 && green(at(x, down))) ++down;
            // Anti-aliased edges blend green and white: look two pixels further.
            if (!white(at(x, std::max(0, up - 2))) ||
                !white(at(x, std::min(shot->h - 1, down + 2))))
                ++outside;
        }
    }
    SDL_FreeSurface(shot);
    fs::remove_all(dir);
    EXPECT_GT(greens, 0);
    EXPECT_EQ(outside, 0);
}

namespace {

// The box of a dumped node in scene space (unrotated, its own scale).
struct Box {
    float left, right;
};
Box box_of(const rapidjson::Value& n) {
    float x = n["world"][0].GetFloat(), w = n["size"][0].GetFloat() * n["scale"][0].GetFloat();
    float ax = n["anchor"][0].GetFloat();
    return {x - w * ax, x + w * (1 - ax)};
}

const rapidjson::Value* find_class(const rapidjson::Value& n, const char* cls) {
    if (n.HasMember("class") && std::string(n["class"].GetString()) == cls) return &n;
    for (const auto& c : n["children"].GetArray())
        if (const auto* f = find_class(c, cls)) return f;
    return nullptr;
}

}  // namespace

// Before the first touch of a countdown or counter challenge the balance sits beside the
// status at the top, not over it.
TEST(ChallengeCommandLine, BalanceBesideTheStatusBeforeTheFirstTouch) {
    const struct {
        const char* name;
        const char *x, *y;
    } tiles[] = {{"counter", "240", "200"}, {"countdown", "187", "140"}};
    for (const auto& t : tiles) {
        SCOPED_TRACE(t.name);
        auto d = play(std::string("hud-") + t.name, open_challenge(t.x, t.y), 240);
        ASSERT_TRUE(d.IsObject());
        const rapidjson::Value* game = find_class(d["scene"], "ChaGameLayer");
        ASSERT_TRUE(game);
        EXPECT_STREQ((*game)["run_state"].GetString(), "Ready");
        const rapidjson::Value *balance = nullptr, *status = nullptr;
        for (const auto& c : (*game)["children"].GetArray()) {
            if (c["type"] != "Label" || c["z"].GetInt() != 6000) continue;
            if (c["color"] == "ffd300")
                balance = &c;
            else if (c["opacity"].GetInt() == 255)
                status = &c;
        }
        ASSERT_TRUE(balance && status);
        EXPECT_LT(box_of(*balance).right, box_of(*status).left);
    }
}
