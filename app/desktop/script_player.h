// Plays a parsed script into a running game, frame by frame: input events go to the
// engine before the frame runs; screenshots and dumps are handed back to the runner,
// which takes them once the frame has run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "script.h"

namespace host {

class SimulatedAdPlugin;

// The placement the script's plugin verbs speak of.
constexpr const char* kRewardPlacement = "rewardvideo";

struct FrameRequests {
    std::vector<std::string> screenshots;  // in script order
    std::vector<std::string> dumps;
    bool quit = false;  // stop after this frame
};

class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptEvent> events);
    // The last frame that has anything to deliver (a tap's lift included); -1 if none.
    int64_t lastFrame() const;
    // Delivers every event of `frame` (call with increasing frames, before the engine
    // runs that frame). `plugin` may be null: the plugin verbs then do nothing.
    FrameRequests deliver(int64_t frame, eng::Engine& engine, SimulatedAdPlugin* plugin);

private:
    void apply(const ScriptEvent& ev, eng::Engine& engine, SimulatedAdPlugin* plugin,
               FrameRequests& out);
    std::vector<ScriptEvent> events_;
    size_t next_ = 0;
    std::vector<eng::Vec2> pendingLifts_;  // taps begun last frame
    int64_t liftFrame_ = -1;
};

}  // namespace host
