// Recording stand-ins for the host's rewarded video, the ad plugin and the game services,
// for tests that check which provider was asked for what, and in which order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace test_common {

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

// Puts the recording providers into `engine`.
inline void useFakeProviders(eng::Engine& engine, const std::shared_ptr<CallLog>& log) {
    engine.setVideoHost(std::make_unique<FakeHost>(log));
    engine.setAdPlugin(std::make_unique<FakePlugin>(log));
    engine.setGameServices(std::make_unique<FakeServices>(log));
}

}  // namespace test_common
