// Shared test fixtures: engines with a fixed clock and time zone, recording stand-ins
// for the host's video, the ad plugin and the game services, and temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace shelltest {

// 2027-01-01 00:00:00 UTC, 09:00 in Tokyo (no daylight saving there).
inline constexpr int64_t kEpoch = 1798761600;
inline constexpr int64_t kTokyoMidnight = kEpoch - 9 * 3600;

// Calls to the providers, in order: "host-load", "host-show", "plugin-init",
// "plugin-cache", "plugin-show", "submit TopScore 120", "show TopScore".
struct CallLog {
    std::vector<std::string> calls;
    bool pluginAvailable = false;
    eng::AdListener* listener = nullptr;
};

class FakeHost : public eng::VideoHost {
public:
    explicit FakeHost(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void loadRewardAd() override { log_->calls.push_back("host-load"); }
    void showRewardAd() override { log_->calls.push_back("host-show"); }

private:
    std::shared_ptr<CallLog> log_;
};

class FakePlugin : public eng::AdPlugin {
public:
    explicit FakePlugin(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void init() override { log_->calls.push_back("plugin-init"); }
    void cache(const std::string& p) override { log_->calls.push_back("plugin-cache " + p); }
    void show(const std::string& p) override { log_->calls.push_back("plugin-show " + p); }
    bool isAvailable(const std::string&) override { return log_->pluginAvailable; }
    void setListener(eng::AdListener* l) override { log_->listener = l; }

private:
    std::shared_ptr<CallLog> log_;
};

class FakeServices : public eng::GameServices {
public:
    explicit FakeServices(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void submitScore(const std::string& b, long s) override {
        log_->calls.push_back("submit " + b + " " + std::to_string(s));
    }
    void showLeaderboard(const std::string& b) override { log_->calls.push_back("show " + b); }

private:
    std::shared_ptr<CallLog> log_;
};

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "shelltest-XXXXXX").string();
        path_ = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        std::ofstream(file(name), std::ios::binary) << text;
    }

private:
    std::string path_;
};

inline eng::EngineConfig config(const std::string& resources = "", const std::string& profile = "") {
    eng::EngineConfig c;
    c.headless = true;
    c.resourceDir = resources;
    c.profilePath = profile;
    c.language = "en";
    c.seed = 7;
    c.clock = kEpoch;
    c.timeZone = "Asia/Tokyo";
    return c;
}

// An engine whose providers record into `log`.
inline std::unique_ptr<eng::Engine> makeEngine(const eng::EngineConfig& c,
                                               std::shared_ptr<CallLog> log) {
    auto engine = std::make_unique<eng::Engine>(c);
    engine->setVideoHost(std::make_unique<FakeHost>(log));
    engine->setAdPlugin(std::make_unique<FakePlugin>(log));
    engine->setGameServices(std::make_unique<FakeServices>(log));
    return engine;
}

// Runs `frames` headless frames of 1/60 s, advancing the fixed clock as the host does.
inline void runFrames(eng::Engine& engine, int frames) {
    for (int i = 0; i < frames; ++i) {
        engine.frame(1.0f / 60, false);
        engine.clock().advance(1.0 / 60);
    }
}

}  // namespace shelltest
