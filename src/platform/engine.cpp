/*
 * Builds one engine's services and drives them through game time, drawing and the app life-cycle.
 * The constructor applies the configuration in dependency order and installs recorders in place of
 * the platform services, all writing to the one event log. A tick runs through step(), which
 * advances scene, timers, actions and physics in a fixed order; frame() adds drawing and the count
 * of shown frames. The director's animating flag gates both ticks and life-cycle calls, so a
 * background call stops game time until the matching foreground call.
 */
#include "platform/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/layer.h"
#include "platform/physics.h"

namespace eng {

namespace {

// Stand-ins until the host installs real providers: they only record what was asked, so
// a headless run's dump shows every request.
class RecordingVideoHost : public VideoHost {
public:
    explicit RecordingVideoHost(EventLog& log) : log_(log) {}
    void loadRewardAd() override { log_.addVideoRequest("host-load"); }
    void showRewardAd() override { log_.addVideoRequest("host-show"); }

private:
    EventLog& log_;
};

// Answers that no ad is available and drops the listener, so the game gets no ad callbacks from
// it.
class RecordingAdPlugin : public AdPlugin {
public:
    explicit RecordingAdPlugin(EventLog& log) : log_(log) {}
    void init() override { log_.addVideoRequest("plugin-init"); }
    void cache(const std::string&) override { log_.addVideoRequest("plugin-cache"); }
    void show(const std::string&) override { log_.addVideoRequest("plugin-show"); }
    bool isAvailable(const std::string&) override { return false; }
    void setListener(AdListener*) override {}

private:
    EventLog& log_;
};

class RecordingGameServices : public GameServices {
public:
    explicit RecordingGameServices(EventLog& log) : log_(log) {}
    void submitScore(const std::string& board, long score) override {
        log_.addSubmission(board, score);
    }
    void showLeaderboard(const std::string&) override {}

private:
    EventLog& log_;
};

}  // namespace

Engine::Engine(const EngineConfig& config) : config_(config), bodySlots_(makeBodySlots()) {
    director_.setFrameSize(float(config.frameWidth), float(config.frameHeight));
    director_.setMeasuredFrameRate(float(config.fps));
    if (!config.resourceDir.empty()) files_.addSearchPath(config.resourceDir);
    // `seed` wins over `uniformSeed`. With seed 7 both the uniform source and later lrand48
    // reseeding use 7; with just uniformSeed 7, lrand48 still takes the time it is given.
    if (config.seed) {
        random_.seed(uint64_t(*config.seed));
        seeder_.setFixedSeed(*config.seed);
    } else if (config.uniformSeed) {
        random_.seed(*config.uniformSeed);
    }
    if (config.clock) clock_.setFixed(*config.clock);
    if (!config.timeZone.empty()) clock_.setTimeZone(config.timeZone);
    resources_ = std::make_unique<Resources>(*this);
    // Made before the audio, whose constructor argument asks the store who holds the profile.
    store_ = std::make_unique<SettingsStore>(config.profilePath);
    // A second copy of the game stops at the profile's lock: no sound device for it.
    audio_ = std::make_unique<Audio>(*this, !config.headless && !store_->heldByAnotherProcess());
    device_ = std::make_unique<Device>(*this);
    if (!config.language.empty()) device_->setLanguageCode(config.language);
    // The recorders keep a reference to events_, which is declared before these pointers and so is
    // destroyed after them.
    videoHost_ = std::make_unique<RecordingVideoHost>(events_);
    adPlugin_ = std::make_unique<RecordingAdPlugin>(events_);
    gameServices_ = std::make_unique<RecordingGameServices>(events_);
}

Engine::~Engine() {
    // Scenes and their nodes go first, while the services their destructors call into
    // still exist.
    director_.end();
    render_.reset();
    if (audio_) audio_->shutdown();
}

void Engine::setRenderContext(std::unique_ptr<RenderContext> r) {
    render_ = std::move(r);
    // A null context is accepted: drawing stops and the resources keep their last settings.
    if (resources_ && render_) {
        resources_->setMaxTextureHeight(render_->maxTextureHeight());
        resources_->keepPicturePixels(!render_->keepsPictures());
    }
}

// False means the director is stopped and nothing moved; frame() then neither draws nor counts.
bool Engine::step(float dt) {
    if (!director_.isAnimating()) return false;
    // First, so that the whole tick, timers included, runs with the new scene in place.
    director_.applyPendingScene();
    director_.advanceTime(dt);
    actions_.beginFrame();
    scheduler_.update(dt);
    actions_.update(dt);
    // After the actions, so physics sees the nodes where they ended up. A world without autoStep()
    // is left to whoever steps it, or it would advance twice in a tick.
    if (auto scene = director_.runningScene())
        if (PhysicsWorld* w = scene->physicsWorld(); w && w->autoStep()) w->step(dt);
    store_->flushIfDue();
    director_.countTick();
    return true;
}

// A step with `draw` false still counts as a frame.
void Engine::frame(float dt, bool draw) {
    if (!step(dt)) return;
    if (draw && render_) drawScene();
    director_.countFrame();
}

void Engine::drawScene() {
    if (!render_) return;
    RenderContext& ctx = *render_;
    const float pw = float(ctx.pixelWidth()), ph = float(ctx.pixelHeight());
    ctx.setView(director_.designToPixels(pw, ph));
    // The frame, scaled whole into the target and centred (see designToPixels).
    Size frame = director_.frameSize();
    // For a 1080x1920 frame on a 540x540 target, k = min(0.5, 0.28125) = 0.28125. The area is then
    // 304x540 pixels at (118, 0).
    float k = std::min(pw / frame.width, ph / frame.height);
    int fw = int(std::lround(frame.width * k)), fh = int(std::lround(frame.height * k));
    ctx.setFrameArea((int(pw) - fw) / 2, (int(ph) - fh) / 2, fw, fh);
    ctx.beginFrame(Color3::black());
    if (auto scene = director_.runningScene()) scene->visit(ctx, Affine{});
    ctx.endFrame();
    resources_->frameDrawn();
}

// The flag makes a repeated call return at once, so hooks and listeners run once per change. It is
// cleared before the hooks, so a tick() made from one of them does nothing.
void Engine::enterBackground() {
    if (!director_.isAnimating()) return;
    if (lifeCycleObserver) lifeCycleObserver(true);
    director_.stopAnimation();
    touch_.cancelCurrent();
    audio_->pauseAll();
    if (onBackground) onBackground();
    notifyLifeCycle(true);
}

void Engine::enterForeground() {
    if (director_.isAnimating()) return;
    if (lifeCycleObserver) lifeCycleObserver(false);
    director_.startAnimation();
    audio_->resumeAll();
    if (onForeground) onForeground();
    notifyLifeCycle(false);
}

int Engine::addLifeCycleListener(std::function<void(bool)> listener) {
    // Ids start at 1, so a caller may keep 0 for "no listener".
    lifeCycleListeners_.emplace_back(++nextLifeCycleId_, std::move(listener));
    return nextLifeCycleId_;
}

// An unknown id is ignored. Erasing keeps the others in the order added.
void Engine::removeLifeCycleListener(int id) {
    for (auto it = lifeCycleListeners_.begin(); it != lifeCycleListeners_.end(); ++it) {
        if (it->first == id) {
            lifeCycleListeners_.erase(it);
            return;
        }
    }
}

void Engine::notifyLifeCycle(bool toBackground) {
    // A copy: a listener may hand over to another screen, which adds and removes listeners.
    auto listeners = lifeCycleListeners_;
    // A listener removed by an earlier one in this round is still called, so what it captured must
    // last until the round ends.
    for (auto& entry : listeners) entry.second(toBackground);
}

}  // namespace eng
