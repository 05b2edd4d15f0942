/*
 * Turns the callbacks of two video providers into steps of one stored mailbox number, and asks
 * those providers for videos. Host callbacks enter RewardService directly; plugin notifications
 * pass through IMListener, which filters by placement and drops paired dismissals before calling
 * the same service. The service applies each mailbox rule under its mutex and remembers a close
 * that came first, so that a late completion still pays. A request must reset that memory before
 * it shows a video. StarVideoWatch only reads the store, to learn how a star video ended.
 */
#include "shell/rewarded_video.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "shell/profile_keys.h"

namespace rewarded {

namespace mb = profile::mailbox;

namespace {

constexpr int kDoubleStarSeconds = 600;

// The engine's service, so a request can tell the listener a new plugin video starts. Weak:
// the host's callbacks and start-up own the service.
struct Installed {
    std::weak_ptr<RewardService> service;
};

// Keeps the low 32 bits of a 64-bit time, since the store holds int values: 2147484247 comes out
// as -2147483049.
int32_t wrap32(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace

// Takes no lock itself: the service calls it with its mutex held, so two callbacks cannot both pay
// for one request. With 50 stars and 20 promised it leaves 70, 0 and an idle mailbox; a repeated
// completion then takes the default branch and pays nothing.
void applyCompletion(eng::SettingsStore& store, int64_t now) {
    switch (store.getInt(profile::kVideoContinue)) {
        case mb::kStarVideo:
            // Saturates: a wrapped balance would take every star the player has.
            store.setInt(profile::kStar, static_cast<int>(std::clamp<int64_t>(
                                             int64_t{store.getInt(profile::kStar)} +
                                                 store.getInt(profile::kVideoContinueStar),
                                             INT_MIN, INT_MAX)));
            store.setInt(profile::kVideoContinue, mb::kIdle);
            store.setInt(profile::kVideoContinueStar, 0);
            break;
        case mb::kTrialAsked:
            store.setInt(profile::kVideoContinue, mb::kTrialCompleted);
            break;
        case mb::kDoubleStarAsked:
            store.setInt(profile::kStarMultiplier, 2);
            store.setInt(profile::kStarMultiplierTime, wrap32(now + kDoubleStarSeconds));
            store.setInt(profile::kVideoContinue, mb::kDoubleStarGranted);
            break;
        default:
            store.setInt(profile::kVideoContinue, mb::kContinueCompleted);
            break;
    }
    store.flush();
}

// Must run once per video: a second close would find 202, take the default branch and write 3 over
// it. A paid star video ends at 3 as well, because its completion left the mailbox idle.
void applyClose(eng::SettingsStore& store) {
    int next;
    switch (store.getInt(profile::kVideoContinue)) {
        case mb::kTrialCompleted:
            next = mb::kTrialClosed;
            break;
        case mb::kDoubleStarGranted:
            next = mb::kDoubleStarClosed;
            break;
        case mb::kContinueCompleted:
            next = mb::kContinueClosed;
            break;
        default:
            next = mb::kClosedNoReward;
            break;
    }
    store.setInt(profile::kVideoContinue, next);
    store.flush();
}

// --- IMListener ---------------------------------------------------------------------------

void IMListener::reward(const std::string& placement) {
    if (placement != kPlacement) return;
    // A reward after a dismiss belongs to the video just dismissed: the other half of its
    // dismiss pair may still come and must stay paired.
    if (!service_.closedBeforeCompletion()) newVideo();
    service_.rewardVideoCompleted();
}

void IMListener::adViewWillDismissScreen(const std::string& placement) {
    dismissed(placement, Dismiss::Will);
}

void IMListener::adViewDidDismissScreen(const std::string& placement) {
    dismissed(placement, Dismiss::Did);
}

void IMListener::newVideo() {
    std::lock_guard<std::mutex> lock(mutex_);
    unpaired_ = Dismiss::None;
}

// Halves are told apart by kind alone: a Will closes, the Did after it is dropped and clears the
// memory, and the next Will closes again. Two of the same kind in a row count as two videos, so a
// plugin that sends just one kind still closes each time.
void IMListener::dismissed(const std::string& placement, Dismiss kind) {
    if (placement != kPlacement) return;
    service_.engine().adPlugin().cache(kPlacement);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The other half of a will/did pair closes nothing more: the video is already
        // closed, and a second close would take back a reward it granted.
        if (unpaired_ != Dismiss::None && unpaired_ != kind) {
            unpaired_ = Dismiss::None;
            return;
        }
        unpaired_ = kind;
    }
    service_.rewardVideoClosed();
}

// --- RewardService ------------------------------------------------------------------------

RewardService::RewardService(eng::Engine& engine) : engine_(engine), listener_(*this) {}

RewardService::~RewardService() = default;

void RewardService::rewardVideoReady() {
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.store().setInt(profile::kAndroidVideoReady, 1);
    engine_.store().flush();
}

// The caller must hold mutex_, which cannot be locked twice on one thread;
// closedBeforeCompletion() is the entry that locks. The mailbox test ends the late payment once
// another value has replaced the 3.
bool RewardService::closed_early_locked() const {
    return closed_early_from_ >= 0 &&
           engine_.store().getInt(profile::kVideoContinue) == mb::kClosedNoReward;
}

void RewardService::rewardVideoCompleted() {
    std::lock_guard<std::mutex> lock(mutex_);
    eng::SettingsStore& store = engine_.store();
    if (closed_early_locked()) {
        // Closed, then completed: the showing was watched. Its rules in their usual order.
        store.setInt(profile::kVideoContinue, closed_early_from_);
        applyCompletion(store, engine_.clock().now());
        applyClose(store);
    } else {
        applyCompletion(store, engine_.clock().now());
    }
    closed_early_from_ = -1;
    completed_ = true;
}

void RewardService::rewardVideoClosed() {
    std::lock_guard<std::mutex> lock(mutex_);
    eng::SettingsStore& store = engine_.store();
    int asked = store.getInt(profile::kVideoContinue);
    applyClose(store);
    bool asking = asked == mb::kIdle || asked == mb::kStarVideo || asked == mb::kTrialAsked ||
                  asked == mb::kDoubleStarAsked;
    // The completed_ test is needed because a paid star video leaves the mailbox at 0, which also
    // looks like a request still waiting for its completion.
    closed_early_from_ = asking && !completed_ ? asked : -1;
}

void RewardService::newShowing() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_early_from_ = -1;
    completed_ = false;
}

bool RewardService::closedBeforeCompletion() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_early_locked();
}

std::shared_ptr<RewardService> install(eng::Engine& engine) {
    auto service = std::make_shared<RewardService>(engine);
    eng::VideoHostCallbacks& cb = engine.videoCallbacks();
    // The callbacks share ownership while the engine's slot below is weak, so once they are
    // replaced and no caller holds the service, serviceFor() returns null.
    cb.ready = [service] { service->rewardVideoReady(); };
    cb.completed = [service] { service->rewardVideoCompleted(); };
    cb.closed = [service] { service->rewardVideoClosed(); };
    engine.local<Installed>().service = service;
    return service;
}

std::shared_ptr<RewardService> serviceFor(eng::Engine& engine) {
    return engine.local<Installed>().service.lock();
}

// --- a star video on its way --------------------------------------------------------------

void StarVideoWatch::arm(const eng::SettingsStore& store) {
    stars_ = store.getInt(profile::kVideoContinue) == mb::kStarVideo
                 ? std::max(0, store.getInt(profile::kVideoContinueStar))
                 : 0;
}

int StarVideoWatch::poll(const eng::SettingsStore& store) {
    // Leaving 100 is the signal that a result is in. Armed with 20 stars, a star key of 0 then
    // returns 20, and a key still at 20 returns 0. Clearing stars_ makes each result come out
    // once.
    if (stars_ <= 0 || store.getInt(profile::kVideoContinue) == mb::kStarVideo) return -1;
    // The completion clears the stars it paid; a close alone, or a request that took the
    // mailbox over, leaves them.
    int paid = store.getInt(profile::kVideoContinueStar) == 0 ? stars_ : 0;
    stars_ = 0;
    return paid;
}

// --- requests -----------------------------------------------------------------------------

void android_load_reward_ad(eng::Engine& engine) {
    engine.videoHost().loadRewardAd();
}

void android_show_reward_ad(eng::Engine& engine) {
    // The reset and the cleared ready flag both come before the show call, so a callback that
    // arrives during it is not wiped.
    if (auto service = serviceFor(engine)) service->newShowing();
    engine.store().setInt(profile::kAndroidVideoReady, 0);
    engine.store().flush();
    engine.videoHost().showRewardAd();
}

VideoBranch request_reward_video(eng::Engine& engine, const VideoRequest& request) {
    if (engine.store().getInt(profile::kAndroidVideoReady) == 1) {
        android_show_reward_ad(engine);
        if (request.onShown) request.onShown();
        return VideoBranch::HostShown;
    }
    eng::AdPlugin& plugin = engine.adPlugin();
    if (plugin.isAvailable(kPlacement)) {
        if (auto service = serviceFor(engine)) {
            // Both memories are cleared before show(): the service forgets the last close and the
            // listener its half-seen pair, without losing early callbacks of the new video.
            service->newShowing();
            service->listener().newVideo();
        }
        plugin.show(kPlacement);
        if (request.loadBeforeOnShown) android_load_reward_ad(engine);
        if (request.onShown) request.onShown();
        if (!request.loadBeforeOnShown) android_load_reward_ad(engine);
        return VideoBranch::PluginShown;
    }
    if (request.cacheBeforeLoad) plugin.cache(kPlacement);
    android_load_reward_ad(engine);
    if (!request.cacheBeforeLoad) plugin.cache(kPlacement);
    return VideoBranch::Loading;
}

}  // namespace rewarded
