#include "players/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "endless/run_query.h"
#include "platform/layer.h"
#include "players/autoplay_scene.h"
#include "progression/alert_query.h"
#include "progression/daily_query.h"
#include "progression/upgrade_query.h"

namespace host {
namespace {

// The cannon turns at most this far from where a drag began.
constexpr float kMaxAim = 72;
// How far from the launch point the finger goes down: close enough to stay clear of the
// home screen's buttons, far enough to give a well-defined angle.
constexpr float kFingerRadius = 40;

using autoplay::kOverlaySettle;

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

void Autoplay::beforeTick(eng::Engine& engine) {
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
        if (auto* run = query::find<RunQuery>(*scene)) countRun(*run);
    if (scene && tour_) noteScreens(*scene);
    if (scene && f >= nextAction_ && gesture_.empty() && !(tour_ && tourFrame(engine, *scene)) &&
        !handleOverlays(engine, *scene)) {
        if (auto* run = query::find<RunQuery>(*scene)) playGame(engine, *run);
    }
    ++frame_;
}

// Screens over the game that wait for a tap: each is left by its own close control.
bool Autoplay::handleOverlays(eng::Engine& engine, eng::Scene& scene) {
    const query::ScreenQuery* overlay = nullptr;
    const char* button = nullptr;
    if (auto* up = query::find<UpgradeQuery>(scene)) {
        overlay = up;
        button = "close";
    } else if (auto* daily = query::find<DailyQuery>(scene)) {
        overlay = daily;
        button = "close";
    } else if (auto* alert = query::find<AlertQuery>(scene)) {
        overlay = alert;
        button = "later";
    }
    if (!overlay) {
        overlay_.reset();
        return false;
    }
    const eng::Node& screen = overlay->screen_node();
    if (overlay_.lock().get() != &screen) {
        overlay_ = screen.weak_from_this();
        overlaySeen_ = frame_;
    }
    if (frame_ - overlaySeen_ >= kOverlaySettle) {
        tap(engine, overlay->control(button).world);
        // A tap that did not close it is tried again a little later.
        nextAction_ = frame_ + kOverlaySettle;
    }
    return true;
}

void Autoplay::countRun(const RunQuery& run) {
    const eng::Node& screen = run.screen_node();
    if (layerSeen_.lock().get() != &screen) {
        layerSeen_ = screen.weak_from_this();
        layerCounted_ = false;
        readySent_ = false;
    }
    // A counted run stays on screen until the upgrade screen: it is in the totals already.
    if (layerCounted_) return;
    runningScore_ = run.score();
    runningBalls_ = run.ball_count();
    runningBlocks_ = run.blocks_broken();
    runningStarted_ = run.run_state() != RunState::Home;
    if (run.run_over()) {
        layerCounted_ = true;
        ++done_.runs;
        done_.bestScore = std::max(done_.bestScore, run.score());
        done_.balls = std::max(done_.balls, run.ball_count());
        done_.blocksBroken += run.blocks_broken();
        std::printf("autoplay: run %d over at frame %lld: score %d, balls %d, blocks broken %d\n",
                    done_.runs, static_cast<long long>(frame_), run.score(), run.ball_count(),
                    run.blocks_broken());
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

void Autoplay::playGame(eng::Engine& engine, const RunQuery& run) {
    if (run.run_over()) return;  // the upgrade screen follows by itself
    if (driveVideo_ && takeContinue_ && !readySent_) {
        // The continue is only offered when a video is ready to be shown.
        readySent_ = true;
        if (auto& ready = engine.videoCallbacks().ready) ready();
    }
    if (const query::Control popUp = run.control("pop_up"); popUp.live) {
        tap(engine, popUp.world);
        return;
    }
    if (run.control("revive").live) {
        handleOffer(engine, run);
        return;
    }
    if (run.run_state() != RunState::Home && run.run_state() != RunState::Playing) return;
    aim(engine, run);
}

void Autoplay::handleOffer(eng::Engine& engine, const RunQuery& run) {
    if (takeContinue_) {
        tap(engine, run.control("revive").world);
        if (driveVideo_) videoStep_ = 3;
        nextAction_ = frame_ + 10;
    } else if (const query::Control skip = run.control("skip"); skip.live) {
        tap(engine, skip.world);
    }
}

bool Autoplay::lowestBlock(const RunQuery& run, eng::Vec2& best) const {
    const float top = run.center().y + run.visible().height / 2;
    const float launchY = run.launch_point().y;
    bool found = false;
    for (const eng::Vec2& p : run.shown_blocks()) {
        if (p.y > top || p.y <= launchY) continue;
        if (!found || p.y < best.y) {
            best = p;
            found = true;
        }
    }
    return found;
}

// One drag: the finger goes down on the cannon's current line (so the cannon does not
// move), then slides to the target's line, then lifts.
void Autoplay::aim(eng::Engine& engine, const RunQuery& run) {
    std::uniform_real_distribution<float> jitter(-5.f, 5.f);
    const eng::Vec2 launch = run.launch_point();
    float target;
    eng::Vec2 block;
    if (lowestBlock(run, block)) {
        target = angleOf({block.x - launch.x, block.y - launch.y});
    } else {
        target = std::uniform_real_distribution<float>(-40.f, 40.f)(rng_);
    }
    target = std::clamp(target + jitter(rng_), -kMaxAim, kMaxAim);
    float current = std::clamp(run.cannon_angle(), -kMaxAim, kMaxAim);
    eng::Vec2 from = run.to_world(pointAt(launch, current));
    eng::Vec2 to = run.to_world(pointAt(launch, target));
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
    const int runs = s.runs + (s.runGoingOn ? 1 : 0);
    std::printf(
        "autoplay: %d %s played%s, best score %d, balls %d, blocks broken %ld, "
        "%lld frames at %.0f simulated frames/s\n",
        runs, runs == 1 ? "run" : "runs", s.runGoingOn ? " (the last still going)" : "",
        s.bestScore, s.balls, s.blocksBroken, static_cast<long long>(frames), fps);
    std::fflush(stdout);
}
}  // namespace host
