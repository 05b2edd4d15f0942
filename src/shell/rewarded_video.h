// Rewarded videos: the reward mailbox "video_continue" written by the two providers'
// callbacks, the ad plugin's listener, and the request order screens share.
//
// Threads: the host's and the plugin's callbacks may arrive on any thread. They touch only
// the settings store (thread-safe) and the clock, and they are serialised among
// themselves. Requests are made on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/engine.h"

namespace rewarded {

inline constexpr const char* kPlacement = "rewardvideo";

// The mailbox rules, applied to the store and flushed.
// Completion: 100 pays "video_continue_star" into "star" and clears both keys; 200 -> 201;
// 300 -> double stars for 600 s from `now`, 301; anything else -> 1.
void applyCompletion(eng::SettingsStore& store, int64_t now);
// Close: 201 -> 202, 301 -> 302, 1 -> 2, anything else -> 3.
void applyClose(eng::SettingsStore& store);

class RewardService;

// The ad plugin's listener. A plugin may send both dismiss notifications for one video;
// only the first of such a pair closes the video, so a reward already granted (2, 202,
// 302) is not turned into "closed without reward" by the second.
class IMListener : public eng::AdListener {
public:
    explicit IMListener(RewardService& service) : service_(service) {}

    void reward(const std::string& placement);
    void adViewWillDismissScreen(const std::string& placement);
    void adViewDidDismissScreen(const std::string& placement);

    void onReward(const std::string& p) override { reward(p); }
    void onWillDismiss(const std::string& p) override { adViewWillDismissScreen(p); }
    void onDidDismiss(const std::string& p) override { adViewDidDismissScreen(p); }

    // A new plugin video starts: any half-seen dismiss pair belongs to the old one.
    void newVideo();

private:
    enum class Dismiss { None, Will, Did };
    void dismissed(const std::string& placement, Dismiss kind);

    RewardService& service_;
    std::mutex mutex_;
    Dismiss unpaired_ = Dismiss::None;
};

// One per engine: owns the listener and serves the host's callbacks.
class RewardService {
public:
    explicit RewardService(eng::Engine& engine);
    ~RewardService();

    // Host callbacks (rewardVideoReady / Completed / Closed). The outcome of a showing is
    // decided on its pair of callbacks, whichever comes first: a completion that follows
    // the close of the same showing, before any screen took the close's 3 from the
    // mailbox, counts as watched (the rules run as if it had come first).
    void rewardVideoReady();
    void rewardVideoCompleted();
    void rewardVideoClosed();

    // A new video is shown: a close seen earlier belongs to another showing.
    void newShowing();
    // The last close came before any completion and its 3 is still in the mailbox.
    bool closedBeforeCompletion();

    IMListener& listener() { return listener_; }
    eng::Engine& engine() { return engine_; }

private:
    friend class IMListener;
    bool closed_early_locked() const;

    eng::Engine& engine_;
    std::mutex mutex_;  // one mailbox rule at a time
    // The mailbox value a close of the current showing found when no completion had come
    // yet (0, 100, 200 or 300: what the video was asked for); -1 when there is none.
    int closed_early_from_ = -1;
    bool completed_ = false;  // the current showing's completion has come
    IMListener listener_;
};

// Installs the host's callbacks on engine.videoCallbacks(); the callbacks keep the
// service alive as long as the engine holds them. The caller registers
// service->listener() with the ad plugin.
std::shared_ptr<RewardService> install(eng::Engine& engine);
// The engine's installed service, or nullptr. Main thread, as install().
std::shared_ptr<RewardService> serviceFor(eng::Engine& engine);

// The host bridge on a given engine: load asks the host for a video; show writes
// "android_video_ready" = 0, flushes, then asks the host to show. Main thread only.
void android_load_reward_ad(eng::Engine& engine);
void android_show_reward_ad(eng::Engine& engine);

// A star video (mailbox 100) may be asked for on one screen and finish on another: its
// completion pays wherever it arrives, and the screen that is up tells the player, once.
// A screen arms the watch when it finds such a request on its way and polls it.
class StarVideoWatch {
public:
    // Watches when the mailbox holds a star video asked for; else stays idle.
    void arm(const eng::SettingsStore& store);
    bool armed() const { return stars_ > 0; }
    // -1 while idle or the video is still on its way; once its result is in, the stars
    // it paid (0: not watched to its end), and the watch goes idle.
    int poll(const eng::SettingsStore& store);

private:
    int stars_ = 0;
};

// Which branch of the request order ran.
enum class VideoBranch {
    HostShown,    // the host had a video ready and shows it
    PluginShown,  // the plugin's placement was shown; the host was asked to load its next
    Loading,      // nothing to show: the caller tells the player a video is loading
};

struct VideoRequest {
    // The screen's mailbox writes (and flush), run right after a video is shown.
    std::function<void()> onShown;
    // Plugin branch: ask the host to load before onShown runs (the upgrade screen's order).
    bool loadBeforeOnShown = false;
    // Loading branch: ask the plugin to cache before asking the host to load.
    bool cacheBeforeLoad = false;
};

// The standard request: if "android_video_ready" is 1, the host shows its video; else if
// the plugin holds "rewardvideo", the plugin shows it and the host loads its next; else
// the host loads one and the plugin caches. Main thread only.
VideoBranch request_reward_video(eng::Engine& engine, const VideoRequest& request = {});

}  // namespace rewarded
