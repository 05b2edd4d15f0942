#include "video_providers.h"

#include "platform/log.h"
#include "shell/language_manager.h"

namespace host {

SimulatedVideoHost::SimulatedVideoHost(eng::Engine& engine, ProviderMode mode)
    : engine_(engine), mode_(mode) {}

void SimulatedVideoHost::loadRewardAd() {
    engine_.events().addVideoRequest("host-load");
    if (mode_ != ProviderMode::Simulated) return;
    if (standIn_) {
        loadAfterShow_ = true;  // the player is busy watching; fetch the next one after
        // A load already counting down keeps its time, so repeated requests cannot put it off.
        return;
    }
    // Asked again while one is loaded: a real host answers "ready" again soon.
    if (loadLeft_ < 0) loadLeft_ = ready_ ? 0.1f : kHostLoadSeconds;
}

void SimulatedVideoHost::showRewardAd() {
    engine_.events().addVideoRequest("host-show");
    if (mode_ != ProviderMode::Simulated || standIn_) return;
    if (!ready_) {
        eng::logLine("host video: show asked with no video loaded; ignored");
        return;
    }
    // One load pays for one show: the next needs another loadRewardAd().
    ready_ = false;
    standIn_ = std::make_unique<VideoStandIn>(
        engine_, LanguageManager::getInstance(engine_)->getStringForKey("lb_video_host"),
        kVideoSeconds);
    standIn_->ensureAttached();
}

void SimulatedVideoHost::tick(float dt) {
    eng::VideoHostCallbacks& cb = engine_.videoCallbacks();
    // Crossing below zero both fires and marks the countdown idle. With 0.01 s left, a tick of
    // 1/60 s leaves about -0.007: ready is called once, and the next tick fails the first test.
    if (loadLeft_ >= 0 && (loadLeft_ -= dt) < 0) {
        ready_ = true;
        if (cb.ready) cb.ready();
    }
    if (!standIn_) return;
    standIn_->ensureAttached();
    if (!standIn_->tick(dt)) return;
    bool watched = standIn_->watched();
    standIn_.reset();  // the overlay leaves the scene before the game hears of it
    // Settled before the callbacks, so a load the game asks for inside them finds the new
    // countdown running and leaves it alone.
    if (loadAfterShow_ && loadLeft_ < 0) loadLeft_ = kHostLoadSeconds;
    loadAfterShow_ = false;
    // A video closed early skips completed; closed comes either way, and last.
    if (watched && cb.completed) cb.completed();
    if (cb.closed) cb.closed();
}

SimulatedAdPlugin::SimulatedAdPlugin(eng::Engine& engine, ProviderMode mode)
    : engine_(engine), mode_(mode) {}

void SimulatedAdPlugin::init() {
    engine_.events().addVideoRequest("plugin-init");
}

void SimulatedAdPlugin::cache(const std::string& placement) {
    engine_.events().addVideoRequest("plugin-cache");
    if (mode_ != ProviderMode::Simulated) return;
    Placement& p = placements_[placement];
    // Nothing to do when the placement is cached or on its way.
    if (!p.available && p.cacheLeft < 0) p.cacheLeft = kPluginCacheSeconds;
}

void SimulatedAdPlugin::show(const std::string& placement) {
    engine_.events().addVideoRequest("plugin-show");
    if (mode_ != ProviderMode::Simulated || standIn_) return;
    Placement& p = placements_[placement];
    if (!p.available) {
        eng::logLine("ad plugin: \"%s\" is not cached; show ignored", placement.c_str());
        return;
    }
    p.available = false;
    showing_ = placement;
    standIn_ = std::make_unique<VideoStandIn>(
        engine_, LanguageManager::getInstance(engine_)->getStringForKey("lb_video_ad"),
        kVideoSeconds);
    standIn_->ensureAttached();
}

bool SimulatedAdPlugin::isAvailable(const std::string& placement) {
    // Looks up with find(), as operator[] would add an entry for every name asked about.
    auto it = placements_.find(placement);
    return it != placements_.end() && it->second.available;
}

void SimulatedAdPlugin::setAvailable(const std::string& placement, bool on) {
    if (inputObserver) inputObserver(std::string("plugin-available ") + (on ? "on" : "off"));
    Placement& p = placements_[placement];
    p.available = on;
    // Drops a cache in progress, or its end in tick() would turn an "off" back on.
    p.cacheLeft = -1;
}

void SimulatedAdPlugin::notifyReward(const std::string& placement) {
    if (inputObserver) inputObserver("plugin-reward");
    if (listener_) listener_->onReward(placement);
}

void SimulatedAdPlugin::notifyDismiss(const std::string& placement) {
    if (inputObserver) inputObserver("plugin-dismiss");
    // The listener may clear itself in the first notification.
    if (listener_) listener_->onWillDismiss(placement);
    if (listener_) listener_->onDidDismiss(placement);
}

void SimulatedAdPlugin::tick(float dt) {
    // Placements go on caching while a video plays.
    for (auto& [name, p] : placements_) {
        if (p.cacheLeft >= 0 && (p.cacheLeft -= dt) < 0) p.available = true;
    }
    if (!standIn_) return;
    standIn_->ensureAttached();
    if (!standIn_->tick(dt)) return;
    bool watched = standIn_->watched();
    standIn_.reset();
    std::string placement = std::move(showing_);
    showing_.clear();
    if (watched) notifyReward(placement);
    notifyDismiss(placement);
}

}  // namespace host
