// The platform services the game talks to: the host application's rewarded video, the ad
// plugin's rewarded placement, and the game-services leaderboards. The engine holds one
// implementation of each (installed by the host); the game calls them and receives the
// host's callbacks through the hooks below.
#pragma once

#include <functional>
#include <string>

namespace eng {

// The host activity's own rewarded video.
class VideoHost {
public:
    virtual ~VideoHost() = default;
    virtual void loadRewardAd() = 0;
    virtual void showRewardAd() = 0;
};

// Receives the ad plugin's notifications for a placement.
class AdListener {
public:
    virtual ~AdListener() = default;
    virtual void onReward(const std::string& placement) = 0;
    virtual void onWillDismiss(const std::string& placement) = 0;
    virtual void onDidDismiss(const std::string& placement) = 0;
};

class AdPlugin {
public:
    virtual ~AdPlugin() = default;
    virtual void init() = 0;
    virtual void cache(const std::string& placement) = 0;
    virtual void show(const std::string& placement) = 0;
    virtual bool isAvailable(const std::string& placement) = 0;
    // Not owned; nullptr to clear.
    virtual void setListener(AdListener* listener) = 0;
};

class GameServices {
public:
    virtual ~GameServices() = default;
    virtual void submitScore(const std::string& board, long score) = 0;
    virtual void showLeaderboard(const std::string& board) = 0;
};

// Callbacks from the host into the game for its own rewarded video. The game installs
// them at start-up; the host calls them (on the main thread on the desktop).
struct VideoHostCallbacks {
    std::function<void()> ready;
    std::function<void()> completed;
    std::function<void()> closed;
};

}  // namespace eng
