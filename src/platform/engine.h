// The engine: one object that owns every service of the engine layer. The host makes one,
// sets it up, delivers input, runs the game ticks that fall due (tick(), a fixed 1/60 s
// each) and draws once per displayed frame. Tests make as many as they like, side by side:
// each has its own scenes and physics worlds, its bodies' slots, its count of node moves,
// and (through local()) the game's per-engine state, such as the screen table, the language
// and the rewarded-video service.
//
// What stays process-wide, because the libraries or the platform keep it so:
// - lrand48, which the game's rules draw from (seeded by RandomSeeder): one C library
//   stream, so two engines that both play draw from it in turn;
// - SDL's subsystems, SDL_mixer's one audio device and SDL_ttf's start-up, opened once by
//   whichever engine first needs them (audio.cpp, resources.cpp);
// - the TZ environment variable that local time reads (device.cpp, under a lock);
// - the log sink and its verbosity (log.h), and the "said once" records of a few log lines
//   (a misused engine call, an out-of-range profile value), which say a thing once a
//   process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/action.h"
#include "platform/audio.h"
#include "platform/device.h"
#include "platform/director.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/resources.h"
#include "platform/scheduler.h"
#include "platform/services.h"
#include "platform/store.h"
#include "platform/touch.h"

namespace eng {

class BodySlots;

struct EngineConfig {
    bool headless = true;   // no window, no audio device
    int frameWidth = 1080;  // device frame in pixels
    int frameHeight = 1920;
    std::string resourceDir;   // resource root (first search path)
    std::string profilePath;   // settings store file; "" = in memory
    std::string language;      // "" = from the locale
    std::optional<long> seed;  // fixed seed for every random source
    // Without `seed`: the seed of the engine's uniform source (lrand48 follows the clock);
    // a recording keeps it so the run replays.
    std::optional<uint64_t> uniformSeed;
    std::optional<int64_t> clock;  // fixed wall clock start (the host advances it)
    std::string timeZone;          // "" = the environment's
    int fps = 60;                  // the rate the game's pace follows (60; tests lower it)
};

class Engine {
public:
    explicit Engine(const EngineConfig& config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineConfig& config() const { return config_; }
    Director& director() { return director_; }
    FileService& files() { return files_; }
    Resources& resources() { return *resources_; }
    Audio& audio() { return *audio_; }
    SettingsStore& store() { return *store_; }
    Device& device() { return *device_; }
    Clock& clock() { return clock_; }
    Random& random() { return random_; }
    RandomSeeder& seeder() { return seeder_; }
    TouchDispatcher& touch() { return touch_; }
    Scheduler& scheduler() { return scheduler_; }
    ActionManager& actions() { return actions_; }
    EventLog& events() { return events_; }

    // Where this engine's physics bodies and their shapes live (physics.h). Each body keeps
    // the set alive, so a body may outlive the engine that made it.
    const std::shared_ptr<BodySlots>& bodySlots() const { return bodySlots_; }
    // Changes to the placement of this engine's nodes, counted: the physics world skips
    // following nodes when none has moved since it last wrote its bodies back.
    uint64_t placementChanges() const { return placementChanges_; }
    uint64_t notePlacementChange() { return ++placementChanges_; }

    // State that the code above the engine keeps once per engine (the screen table, the
    // language, the rewarded-video service): made on first use, with T(Engine&) when T has
    // that constructor and T() otherwise, and destroyed with the engine, before any of its
    // services. Main thread only.
    template <class T>
    T& local();

    // Platform services; the host installs them (defaults do nothing but record).
    VideoHost& videoHost() { return *videoHost_; }
    AdPlugin& adPlugin() { return *adPlugin_; }
    GameServices& gameServices() { return *gameServices_; }
    void setVideoHost(std::unique_ptr<VideoHost> v) { videoHost_ = std::move(v); }
    void setAdPlugin(std::unique_ptr<AdPlugin> p) { adPlugin_ = std::move(p); }
    void setGameServices(std::unique_ptr<GameServices> g) { gameServices_ = std::move(g); }
    VideoHostCallbacks& videoCallbacks() { return videoCallbacks_; }

    // Drawing target; nullptr when nothing draws.
    // Replacing the context drops every texture made for the old one.
    void setRenderContext(std::unique_ptr<RenderContext> r);
    RenderContext* renderContext() { return render_.get(); }

    // The game's fixed step: every tick advances everything the game does by 1/60 s.
    static constexpr int kTicksPerSecond = 60;
    static constexpr float kTickSeconds = 1.0f / kTicksPerSecond;
    // One game tick: pending scene change, then the scheduler (the game layers step their
    // physics from it, three sub-steps of 1/180 s), then actions. Input that arrived since
    // the last tick was delivered by the host through touch() before. Does nothing while
    // the director is stopped (background).
    void tick() { step(kTickSeconds); }
    // A step of any length, then (when `draw` and a render context exist) drawing: for
    // tests and benchmarks that drive the engine by hand. The hosts run tick().
    void frame(float dt, bool draw);
    // Draws the running scene now (for screenshots).
    void drawScene();

    // App life-cycle: background stops frames and timers and pauses sound.
    void enterBackground();
    void enterForeground();
    // Background hooks the game installs (the profile flush, for one).
    std::function<void()> onBackground, onForeground, onQuit;
    // Screens that must hear the life-cycle (a run pauses when the app leaves) add a
    // listener while they are on stage and remove it by the returned id. Listeners run
    // after the hooks above, in the order added; adding or removing one from inside a
    // listener is safe (the change applies from the next event).
    int addLifeCycleListener(std::function<void(bool toBackground)> listener);
    void removeLifeCycleListener(int id);
    // Hears the host's background and foreground calls first, before anything of the game
    // (a recording of the run keeps them). Only calls that change the state reach it.
    std::function<void(bool toBackground)> lifeCycleObserver;

private:
    bool step(float dt);
    EngineConfig config_;
    Director director_;
    FileService files_;
    Clock clock_;
    Random random_;
    RandomSeeder seeder_;
    TouchDispatcher touch_;
    Scheduler scheduler_;
    ActionManager actions_;
    EventLog events_;
    VideoHostCallbacks videoCallbacks_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<VideoHost> videoHost_;
    std::unique_ptr<AdPlugin> adPlugin_;
    std::unique_ptr<GameServices> gameServices_;
    std::unique_ptr<RenderContext> render_;
    std::vector<std::pair<int, std::function<void(bool)>>> lifeCycleListeners_;
    int nextLifeCycleId_ = 0;
    std::shared_ptr<BodySlots> bodySlots_;
    uint64_t placementChanges_ = 0;
    void notifyLifeCycle(bool toBackground);
    // Last, so it goes first: what the game keeps here may still call the services.
    std::map<std::type_index, std::shared_ptr<void>> locals_;
};

template <class T>
T& Engine::local() {
    std::shared_ptr<void>& slot = locals_[std::type_index(typeid(T))];
    if (!slot) {
        if constexpr (std::is_constructible_v<T, Engine&>)
            slot = std::make_shared<T>(*this);
        else
            slot = std::make_shared<T>();
    }
    return *static_cast<T*>(slot.get());
}

}  // namespace eng
