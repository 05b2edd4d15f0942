// A whole game as the headless runner plays it: the session of the command line (the
// simulated providers in scripted mode, a profile file of its own), the launch steps, and
// script lines delivered through the script player, so touches take the real touch path
// and videos the real callbacks. Script frames are counted from the moment they are given.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "app/desktop/options.h"
#include "app/desktop/replay.h"
#include "app/desktop/script.h"
#include "app/desktop/script_player.h"
#include "app/desktop/session.h"
#include "challenge/cha_game_layer.h"
#include "endless/phy_game_layer.h"
#include "progression/upgrade_layer.h"
#include "run_binary.h"
#include "shell/app.h"

// States print by name in failure messages.
inline void PrintTo(RunState s, std::ostream* os) {
    *os << run_state_name(s);
}
inline void PrintTo(ChallengeState s, std::ostream* os) {
    *os << challenge_state_name(s);
}

namespace hosttest {

class ScriptedGame {
public:
    // sets: profile values written before launch (--set).
    explicit ScriptedGame(const std::string& name,
                          std::vector<std::pair<std::string, int>> sets = {}) {
        dir_ = freshDirectory(name);
        options_.headless = true;
        options_.profile = dir_ + "/profile.db";
        options_.seed = 1;
        options_.clock = 1798799400;
        options_.tz = "UTC";
        options_.lang = "en";
        options_.sets = std::move(sets);
        std::string error;
        ok_ = host::createSession(options_, true, 1080, 1920, host::ProviderMode::Scripted,
                                  session_, error);
        EXPECT_TRUE(ok_) << error;
        // Every game is recorded, so a test can check that it replays.
        ok_ = ok_ && host::attachRecorder(options_, session_, host::ProviderMode::Scripted,
                                          recordingPath(), error);
        EXPECT_TRUE(ok_) << error;
        if (ok_) host::launchGame(options_, session_);
        if (ok_) session_.recorder->afterLaunch();
    }
    ~ScriptedGame() {
        if (ok_) session_.recorder->finish();
        if (ok_) shell::quit(engine());
        session_.engine.reset();
        std::filesystem::remove_all(dir_);
    }
    ScriptedGame(const ScriptedGame&) = delete;
    ScriptedGame& operator=(const ScriptedGame&) = delete;

    eng::Engine& engine() { return *session_.engine; }
    const std::string& profilePath() const { return options_.profile; }

    // Plays the script lines ("<frames from now> <verb> ..."), then one frame more.
    void play(const std::string& script) {
        auto parsed = host::parseScript(script);
        if (auto* e = std::get_if<host::ScriptError>(&parsed)) {
            ADD_FAILURE() << "script line " << e->line << ": " << e->message;
            return;
        }
        auto events = std::get<std::vector<host::ScriptEvent>>(parsed);
        for (auto& ev : events) ev.frame += frame_;
        host::ScriptPlayer player(std::move(events));
        const int64_t last = player.lastFrame();
        while (frame_ <= last + 1) step(&player);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) step(nullptr);
    }
    // Runs frames until pred holds (at most limit); true when it held.
    bool until(const std::function<bool()>& pred, int limit = 60 * 60 * 3) {
        for (int i = 0; i < limit && !pred(); ++i) step(nullptr);
        return pred();
    }

    // The running screen of class T, or null.
    template <class T>
    std::shared_ptr<T> find() {
        auto scene = engine().director().runningScene();
        if (!scene) return nullptr;
        for (const auto& c : scene->children())
            if (auto t = std::dynamic_pointer_cast<T>(c); t && t->isRunning()) return t;
        return nullptr;
    }
    template <class T>
    int count() {
        int n = 0;
        if (auto scene = engine().director().runningScene())
            for (const auto& c : scene->children()) n += dynamic_cast<T*>(c.get()) != nullptr;
        return n;
    }
    int submissions(const std::string& board) {
        int n = 0;
        for (const auto& [b, score] : engine().events().leaderboard) n += b == board;
        return n;
    }
    int profile(const std::string& key) { return engine().store().getInt(key); }
    int64_t frame() const { return frame_; }

    // Ends the recording here and replays it with the binary: status 0 when the replay's
    // end state is this game's.
    std::string recordingPath() const { return dir_ + "/session.vrec"; }
    RunResult replay() {
        if (!ok_) return {};
        session_.recorder->finish();
        return runVarnello({"--headless", "--replay", recordingPath()});
    }

private:
    void step(host::ScriptPlayer* player) {
        if (player) player->deliver(frame_, engine(), session_.adPlugin);
        if (ok_) session_.recorder->beforeTick();
        engine().tick();
        engine().clock().advance(1.0 / 60);
        if (ok_) session_.recorder->afterTick();
        ++frame_;
    }

    std::string dir_;
    host::Options options_;
    host::Session session_;
    bool ok_ = false;
    int64_t frame_ = 0;
};

}  // namespace hosttest
