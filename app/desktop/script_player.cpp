/*
 * Walks the event list once with a cursor, turning each due event into an engine call or a request
 * for the caller. deliver() first ends the touches that earlier taps left down, then passes the
 * due events to apply(). Touches, background changes and video callbacks act at once, while
 * screenshots, dumps and quit are gathered in the returned FrameRequests. The cursor never goes
 * back, so a player plays its script once.
 */
#include "script_player.h"

#include "shell/app.h"
#include "video_providers.h"

namespace host {

ScriptPlayer::ScriptPlayer(std::vector<ScriptEvent> events) : events_(std::move(events)) {}

int64_t ScriptPlayer::lastFrame() const {
    if (events_.empty()) return -1;
    const ScriptEvent& last = events_.back();
    int64_t frame = last.frame;
    for (const ScriptEvent& ev : events_) {
        // A tap needs one frame more than its line says: a tap and a quit both at 10 give 11, but
        // a tap at 10 before a dump at 12 leaves 12.
        if (ev.verb == Verb::Tap && ev.frame + 1 > frame) frame = ev.frame + 1;
    }
    return frame;
}

FrameRequests ScriptPlayer::deliver(int64_t frame, eng::Engine& engine, SimulatedAdPlugin* plugin) {
    FrameRequests out;
    // A tap's lift comes first: it belongs to a line above this frame's own.
    if (liftFrame_ >= 0 && liftFrame_ <= frame) {
        for (eng::Vec2 p : pendingLifts_) engine.touch().touchEnded(p);
        pendingLifts_.clear();
        liftFrame_ = -1;
    }
    // Testing with <= lets events of a skipped frame go out late; with == the cursor would stick
    // on the first of them.
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        apply(events_[next_++], engine, plugin, out);
    }
    return out;
}

void ScriptPlayer::apply(const ScriptEvent& ev, eng::Engine& engine, SimulatedAdPlugin* plugin,
                         FrameRequests& out) {
    eng::Vec2 p{ev.x, ev.y};
    eng::VideoHostCallbacks& video = engine.videoCallbacks();
    switch (ev.verb) {
        case Verb::TouchBegin:
            engine.touch().touchBegan(p);
            break;
        case Verb::TouchMove:
            engine.touch().touchMoved(p);
            break;
        case Verb::TouchEnd:
            engine.touch().touchEnded(p);
            break;
        case Verb::Tap:
            engine.touch().touchBegan(p);
            pendingLifts_.push_back(p);
            // Taps of one frame share this lift frame. The lift check has already run in this
            // deliver(), so the touch stays down until a later call.
            liftFrame_ = ev.frame + 1;
            break;
        case Verb::Background:
            shell::enterBackground(engine);
            break;
        case Verb::Foreground:
            shell::enterForeground(engine);
            break;
        case Verb::VideoReady:
            // A callback that is not set is skipped.
            if (video.ready) video.ready();
            break;
        case Verb::VideoComplete:
            if (video.completed) video.completed();
            break;
        case Verb::VideoClose:
            if (video.closed) video.closed();
            break;
        case Verb::PluginAvailable:
            if (plugin) plugin->setAvailable(kRewardPlacement, ev.on);
            break;
        case Verb::PluginReward:
            if (plugin) plugin->notifyReward(kRewardPlacement);
            break;
        case Verb::PluginDismiss:
            if (plugin) plugin->notifyDismiss(kRewardPlacement);
            break;
        case Verb::Screenshot:
            out.screenshots.push_back(ev.file);
            break;
        case Verb::Dump:
            out.dumps.push_back(ev.file);
            break;
        case Verb::Quit:
            // Only a flag: later events of the same frame are still applied.
            out.quit = true;
            break;
    }
}

}  // namespace host
