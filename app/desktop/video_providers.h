// Simulated rewarded-video providers: the host application's own video and the ad
// plugin's placements. Every request is recorded in the engine's event log.
//
// Scripted mode (headless): they do nothing on their own; the script makes videos ready,
// completes and closes them. Simulated mode (a window): they behave like real providers:
// a load becomes ready after a moment, a shown video covers the window with a stand-in
// counting down about five seconds that the player may close early, and the callbacks
// arrive on the main thread from tick(), which the window loop calls once per game tick
// with the tick's 1/60 s, so their timing is game time and a recorded run replays.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "overlay.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace host {

enum class ProviderMode { Scripted, Simulated };

constexpr float kHostLoadSeconds = 1.5f;
constexpr float kPluginCacheSeconds = 2.0f;
constexpr float kVideoSeconds = 5.0f;

class SimulatedVideoHost : public eng::VideoHost {
public:
    SimulatedVideoHost(eng::Engine& engine, ProviderMode mode);
    void loadRewardAd() override;
    void showRewardAd() override;
    // Simulated mode: game seconds since the last tick.
    void tick(float dt);
    VideoStandIn* standIn() const { return standIn_.get(); }

private:
    eng::Engine& engine_;
    ProviderMode mode_;
    float loadLeft_ = -1;  // < 0: no load in progress
    bool ready_ = false;
    bool loadAfterShow_ = false;
    std::unique_ptr<VideoStandIn> standIn_;
};

class SimulatedAdPlugin : public eng::AdPlugin {
public:
    SimulatedAdPlugin(eng::Engine& engine, ProviderMode mode);
    void init() override;
    void cache(const std::string& placement) override;
    void show(const std::string& placement) override;
    bool isAvailable(const std::string& placement) override;
    void setListener(eng::AdListener* listener) override { listener_ = listener; }

    // The script's plugin-available, plugin-reward and plugin-dismiss. A dismissal
    // sends both notifications, "will" then "did", as the real plugin does.
    void setAvailable(const std::string& placement, bool on);
    void notifyReward(const std::string& placement);
    void notifyDismiss(const std::string& placement);
    // Hears the three calls above as the script's verbs ("plugin-reward", ...), for a
    // recording.
    std::function<void(const std::string&)> inputObserver;

    void tick(float dt);
    VideoStandIn* standIn() const { return standIn_.get(); }

private:
    struct Placement {
        bool available = false;
        float cacheLeft = -1;  // < 0: not caching
    };
    eng::Engine& engine_;
    ProviderMode mode_;
    eng::AdListener* listener_ = nullptr;
    std::map<std::string, Placement> placements_;
    std::string showing_;
    std::unique_ptr<VideoStandIn> standIn_;
};

}  // namespace host
