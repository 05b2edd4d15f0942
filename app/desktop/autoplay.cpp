#include "autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "autoplay_scene.h"
#include "endless/phy_game_layer.h"
#include "platform/layer.h"
#include "progression/alert_layer.h"
#include "progression/daily_layer.h"
#include "progression/upgrade_layer.h"

namespace host {
namespace {

// Block sprites in the block container carry these tags; balls and effects do not.
constexpr int kFirstBlockTag = 100, kLastBlockTag = 999999;
// The cannon turns at most this far from where a drag began.
constexpr float kMaxAim = 72;
// How far from the launch point the finger goes down: close enough to stay clear of the
// home screen's buttons, far enough to give a well-defined angle.
constexpr float kFingerRadius = 40;

using autoplay::findLayer;
using autoplay::kOverlaySettle;
using autoplay::shown;

// The game measures finger angles with 3.14 for pi; the same constant here makes a drag
// land on the angle it was meant for.
float angleOf(eng::Vec2 d) {
    if (d.y == 0) return d.x > 0 ? 90.f : -90.f;
    return static_cast<float>(std::atan(double(d.x) / d.y) / 3.14 * 180);
}

eng::Vec2 pointAt(eng::Vec2 origin, float angle) {
    double t = std::tan(angle / 180.0 * 3.14);
    double s = std::sqrt(1 + t * t);
    return {static_cast<float>(origin.x + kFingerRadius * t / s),
            static_cast<float>(origin.y + kFingerRadius / s)};
}

// The run has ended (the upgrade screen may already lie over it).
bool reached_game_over(const PhyGameLayer& layer) {
    return layer.run_state() == RunState::GameOver || layer.run_state() == RunState::HandedOver;
}

}  // namespace

Autoplay::Autoplay(uint64_t seed, bool takeContinue, bool driveVideo, bool tour)
    : rng_(seed), takeContinue_(takeContinue), driveVideo_(driveVideo), tour_(tour) {}

void Autoplay::touchDown(eng::Engine& engine, eng::Vec2 p) {
    if (fingerDown_) touchUp(engine);
    engine.touch().touchBegan(p);
    fingerDown_ = true;
    finger_ = p;
}

void Autoplay::touchUp(eng::Engine& engine) {
    if (!fingerDown_) return;
    engine.touch().touchEnded(finger_);
    fingerDown_ = false;
    liftAt_ = -1;
}

void Autoplay::tap(eng::Engine& engine, eng::Vec2 p) {
    touchDown(engine, p);
    liftAt_ = frame_ + 1;
    nextAction_ = frame_ + 3;
}

// Down now, one move a frame, up the frame after the last move: a list only scrolls for a
// finger that moves while it is down, as a real one does.
void Autoplay::drag(eng::Vec2 from, eng::Vec2 to, int steps) {
    gesture_.push_back({TimedTouch::Began, frame_, from});
    for (int i = 1; i <= steps; ++i) {
        float t = float(i) / float(steps);
        gesture_.push_back({TimedTouch::Moved,
                            frame_ + i,
                            {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}});
    }
    gesture_.push_back({TimedTouch::Ended, frame_ + steps + 1, to});
    nextAction_ = frame_ + steps + 3;
}

void Autoplay::deliverGesture(eng::Engine& engine) {
    while (!gesture_.empty() && gesture_.front().frame <= frame_) {
        const TimedTouch t = gesture_.front();
        gesture_.pop_front();
        if (t.kind == TimedTouch::Began) touchDown(engine, t.p);
        if (t.kind == TimedTouch::Moved && fingerDown_) {
            engine.touch().touchMoved(t.p);
            finger_ = t.p;
        }
        if (t.kind == TimedTouch::Ended && fingerDown_) {
            finger_ = t.p;
            touchUp(engine);
        }
    }
}

void Autoplay::beforeFrame(eng::Engine& engine) {
    int64_t f = frame_;
    if (fingerDown_ && liftAt_ >= 0 && liftAt_ <= f) touchUp(engine);
    if (videoStep_ > 0) {
        // One callback a frame, as a provider would deliver them.
        eng::VideoHostCallbacks& video = engine.videoCallbacks();
        if (videoStep_ == 3 && video.ready) video.ready();
        if (videoStep_ == 2 && video.completed) video.completed();
        if (videoStep_ == 1 && video.closed) video.closed();
        --videoStep_;
    }
    deliverGesture(engine);
    auto scene = engine.director().runningScene();
    // Runs are counted by looking, every frame, whatever the finger is doing: a game over
    // seen only between gestures could be missed behind the upgrade screen.
    if (scene)
        if (auto* layer = findLayer<PhyGameLayer>(*scene)) countRun(*layer);
    if (scene && tour_) noteScreens(*scene);
    if (scene && f >= nextAction_ && gesture_.empty() && !(tour_ && tourFrame(engine, *scene)) &&
        !handleOverlays(engine, *scene)) {
        if (auto* layer = findLayer<PhyGameLayer>(*scene)) playGame(engine, *layer);
    }
    ++frame_;
}

// Screens over the game that wait for a tap: each is left by its own close control.
bool Autoplay::handleOverlays(eng::Engine& engine, eng::Scene& scene) {
    eng::Node* button = nullptr;
    eng::Node* overlay = nullptr;
    if (auto* up = findLayer<UpgradeLayer>(scene)) {
        overlay = up;
        button = up->closeButton();
    } else if (auto* daily = findLayer<DailyLayer>(scene)) {
        overlay = daily;
        button = daily->closeButton();
    } else if (auto* alert = findLayer<AlertLayer>(scene)) {
        overlay = alert;
        button = alert->laterButton();
    }
    if (!overlay) {
        overlay_.reset();
        return false;
    }
    if (overlay_.lock().get() != overlay) {
        overlay_ = overlay->ptr();
        overlaySeen_ = frame_;
    }
    if (button && frame_ - overlaySeen_ >= kOverlaySettle) {
        tap(engine, button->worldPosition());
        // A tap that did not close it is tried again a little later.
        nextAction_ = frame_ + kOverlaySettle;
    }
    return true;
}

void Autoplay::countRun(PhyGameLayer& layer) {
    if (layerSeen_.lock().get() != &layer) {
        layerSeen_ = layer.ptr();
        layerCounted_ = false;
        readySent_ = false;
    }
    // A counted run stays on screen until the upgrade screen: it is in the totals already.
    if (layerCounted_) return;
    runningScore_ = layer.score;
    runningBalls_ = layer.ball_count;
    runningBlocks_ = layer.blocks_broken;
    runningStarted_ = layer.run_state() != RunState::Home;
    if (reached_game_over(layer)) {
        layerCounted_ = true;
        ++done_.runs;
        done_.bestScore = std::max(done_.bestScore, layer.score);
        done_.balls = std::max(done_.balls, layer.ball_count);
        done_.blocksBroken += layer.blocks_broken;
        std::printf("autoplay: run %d over at frame %lld: score %d, balls %d, blocks broken %d\n",
                    done_.runs, static_cast<long long>(frame_), layer.score, layer.ball_count,
                    layer.blocks_broken);
        runningScore_ = runningBalls_ = runningBlocks_ = 0;
        runningStarted_ = false;
    }
}

AutoplayStats Autoplay::stats() const {
    AutoplayStats s = done_;
    s.bestScore = std::max(s.bestScore, runningScore_);
    s.balls = std::max(s.balls, runningBalls_);
    s.blocksBroken += runningBlocks_;
    s.runGoingOn = runningStarted_;
    return s;
}

void Autoplay::playGame(eng::Engine& engine, PhyGameLayer& layer) {
    if (reached_game_over(layer)) return;  // the upgrade screen follows by itself
    if (driveVideo_ && takeContinue_ && !readySent_) {
        // The continue is only offered when a video is ready to be shown.
        readySent_ = true;
        if (auto& ready = engine.videoCallbacks().ready) ready();
    }
    if (layer.pop_up_panel && shown(layer.pop_up_panel.get())) {
        tap(engine, layer.pop_up_panel->worldPosition());
        return;
    }
    if (shown(layer.revive_button.get()) &&
        layer.revive_button->position().y > layer.center.y - 500) {
        handleOffer(engine, layer);
        return;
    }
    if (layer.run_state() != RunState::Home && layer.run_state() != RunState::Playing) return;
    aim(engine, layer);
}

void Autoplay::handleOffer(eng::Engine& engine, PhyGameLayer& layer) {
    if (takeContinue_) {
        tap(engine, layer.revive_button->worldPosition());
        if (driveVideo_) videoStep_ = 3;
        nextAction_ = frame_ + 10;
    } else if (shown(layer.help_label.get())) {
        tap(engine, layer.help_label->worldPosition());
    }
}

bool Autoplay::lowestBlock(PhyGameLayer& layer, eng::Vec2& best) const {
    if (!layer.block_container) return false;
    float top = layer.center.y + layer.visible.height / 2;
    bool found = false;
    for (const auto& child : layer.block_container->children()) {
        if (child->tag() < kFirstBlockTag || child->tag() > kLastBlockTag || !child->visible())
            continue;
        eng::Vec2 p = layer.convertToNodeSpace(child->worldPosition());
        if (p.y > top || p.y <= layer.launch_point.y) continue;
        if (!found || p.y < best.y) {
            best = p;
            found = true;
        }
    }
    return found;
}

// One drag: the finger goes down on the cannon's current line (so the cannon does not
// move), then slides to the target's line, then lifts.
void Autoplay::aim(eng::Engine& engine, PhyGameLayer& layer) {
    std::uniform_real_distribution<float> jitter(-5.f, 5.f);
    float target;
    eng::Vec2 block;
    if (lowestBlock(layer, block)) {
        target = angleOf({block.x - layer.launch_point.x, block.y - layer.launch_point.y});
    } else {
        target = std::uniform_real_distribution<float>(-40.f, 40.f)(rng_);
    }
    target = std::clamp(target + jitter(rng_), -kMaxAim, kMaxAim);
    float current = layer.cannon ? std::clamp(layer.cannon->rotation(), -kMaxAim, kMaxAim) : 0.f;
    eng::Vec2 from = layer.convertToWorldSpace(pointAt(layer.launch_point, current));
    eng::Vec2 to = layer.convertToWorldSpace(pointAt(layer.launch_point, target));
    touchDown(engine, from);
    engine.touch().touchMoved(to);
    finger_ = to;
    liftAt_ = frame_ + 1;
    nextAction_ = frame_ + 15 + std::uniform_int_distribution<int>(0, 15)(rng_);
}

}  // namespace host

namespace host {
void printAutoplaySummary(const AutoplayStats& s, int64_t frames, double seconds) {
    double fps = seconds > 0 ? frames / seconds : 0;
    // A run still going when the frames ran out counts as played, and says so.
    std::printf(
        "autoplay: %d runs played%s, best score %d, balls %d, blocks broken %ld, "
        "%lld frames at %.0f simulated frames/s\n",
        s.runs + (s.runGoingOn ? 1 : 0), s.runGoingOn ? " (the last still going)" : "", s.bestScore,
        s.balls, s.blocksBroken, static_cast<long long>(frames), fps);
    std::fflush(stdout);
}
}  // namespace host
