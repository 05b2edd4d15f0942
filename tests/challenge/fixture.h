// The real challenge screens on the headless root scene of tests/common: fixed seed and
// clock, in-memory profile, the game's physics world, touches through the dispatcher and
// frames through Engine::frame. A Pack is a resource root of our own: the shipped files
// with a catalogue and level files written by the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "challenge/cha_game_layer.h"
#include "challenge/challenge_layer.h"
#include "common/headless_game.h"
#include "platform/engine.h"
#include "shell/profile_keys.h"

namespace challenge_test {

namespace fs = std::filesystem;

// One catalogue entry for a Pack.
struct Entry {
    int type = 1, amount = 0, time = 0, difficulty_adjust = 1, y_adjust = 4, speed_adjust = 0,
        ball_count = 4, reward = 10, difficulty = 1;
    std::string desc = "desc_ch_clear";
    std::string level;  // the level file's text; "<missing>" writes no file
};

// A resource root: every shipped file but the catalogue and the levels, which come from
// the entries.
class Pack {
public:
    explicit Pack(const std::vector<Entry>& entries) {
        static int serial = 0;
        root_ = fs::path(::testing::TempDir()) /
                ("chpack_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(root_);
        fs::create_directories(root_ / "challenges");
        const fs::path shipped = VARNELLO_RESOURCE_DIR;
        for (const auto& item : fs::directory_iterator(shipped)) {
            std::string name = item.path().filename().string();
            if (name == "challenges" || name == "char.plist") continue;
            fs::create_symlink(item.path(), root_ / name);
        }
        std::ifstream in(shipped / "char.plist");
        std::string plist((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keep balls and themes; put our own challenges in place of the shipped ones.
        auto key = plist.find("<key>challenges</key>");
        auto open = plist.find("<array>", key);
        auto close = plist.find("</array>", open);
        std::string mine = "<array>\n";
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const Entry& e = entries[k];
            mine += "<dict><key>desc</key><string>" + e.desc + "</string>";
            auto num = [&](const char* n, int v) {
                mine +=
                    std::string("<key>") + n + "</key><integer>" + std::to_string(v) + "</integer>";
            };
            num("difficulty", e.difficulty);
            num("reward", e.reward);
            num("challenge_type", e.type);
            num("amount", e.amount);
            num("time", e.time);
            num("difficulty_adjust", e.difficulty_adjust);
            num("y_adjust", e.y_adjust);
            num("speed_adjust", e.speed_adjust);
            num("ball_count", e.ball_count);
            mine += "</dict>\n";
            if (e.level != "<missing>") {
                std::ofstream lvl(root_ / "challenges" / ("c" + std::to_string(k) + ".txt"),
                                  std::ios::binary);
                lvl << e.level;
            }
        }
        plist.replace(open, close - open, mine);
        std::ofstream out(root_ / "char.plist");
        out << plist;
    }
    ~Pack() { fs::remove_all(root_); }
    std::string dir() const { return root_.string(); }

private:
    fs::path root_;
};

inline eng::EngineConfig config(const std::string& resources, long seed) {
    eng::EngineConfig c = test_common::headless_config(seed, 60, resources);
    c.timeZone = "UTC";
    return c;
}

// Records leaderboard submissions.
class Boards : public eng::GameServices {
public:
    explicit Boards(std::vector<std::pair<std::string, long>>* out) : out_(out) {}
    void submitScore(const std::string& board, long score) override {
        out_->push_back({board, score});
    }
    void showLeaderboard(const std::string&) override {}

private:
    std::vector<std::pair<std::string, long>>* out_;
};

class Session : public test_common::HeadlessGame {
public:
    explicit Session(std::map<std::string, int> profileValues = {},
                     const std::string& resources = VARNELLO_RESOURCE_DIR, long seed = 7)
        : HeadlessGame(config(resources, seed), profileValues) {
        engine.setGameServices(std::make_unique<Boards>(&submissions));
    }

    std::shared_ptr<ChallengeLayer> open_selection() {
        auto l = ChallengeLayer::create(engine);
        scene->addChild(l, 800);
        frames(1);
        return l;
    }
    std::shared_ptr<ChaGameLayer> open_game(int k) {
        engine.store().setInt(profile::kChallengeLevel, k);
        engine.store().flush();
        auto l = ChaGameLayer::create(engine);
        scene->addChild(l, 100, 10002);
        frames(1);
        return l;
    }

    // The screens now in the scene.
    template <class T>
    std::shared_ptr<T> find() const {
        for (const auto& c : scene->children())
            if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
        return nullptr;
    }

    std::vector<std::pair<std::string, long>> submissions;
};

// A contact of a ball with a node, as the physics world reports it.
inline bool touch_node(ChaGameLayer& g, eng::Node& ball, eng::Node& other) {
    eng::PhysicsContact c;
    c.nodeA = &ball;
    c.nodeB = &other;
    c.bodyA = ball.physicsBody();
    c.bodyB = other.physicsBody();
    return g.on_contact_begin(c);
}

// Breaks block record i with the layer's first ball (as many hits as it takes).
inline void break_record(ChaGameLayer& g, int i) {
    eng::Node& ball = *g.board().balls().front().sprite;
    for (int guard = 0; guard < 100000 && g.board().blocks()[i].kind != 0 && !g.over(); ++guard)
        touch_node(g, ball, *g.board().blocks()[i].sprite);
}

}  // namespace challenge_test
