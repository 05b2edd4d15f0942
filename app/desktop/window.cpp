#include "window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "challenge/cha_game_query.h"
#include "challenge_run.h"
#include "display_scale.h"
#include "endless/run_query.h"
#include "events.h"
#include "exit_outputs.h"
#include "frame_skip.h"
#include "input.h"
#include "platform/device.h"
#include "platform/layer.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/tick_pacer.h"
#include "players/autoplay.h"
#include "players/challenge_autoplay.h"
#include "replay.h"
#include "script_player.h"
#include "session.h"
#include "shell/app.h"
#include "signals.h"
#include "window_geometry.h"

namespace host {

namespace {

// A run in play, endless or challenge: its picture changes with every tick.
bool runInPlay(const eng::Scene& scene) {
    if (auto* run = query::find<RunQuery>(scene); run && run->run_state() == RunState::Playing)
        return true;
    auto* game = query::find<ChaGameQuery>(scene);
    return game && game->run_state() == ChallengeState::Playing;
}

// The bars of a window of another shape than the game: the field's own near-black.
constexpr eng::Color3 kBarColor{0x19, 0x19, 0x19};

// A game started from the desktop's menu has no terminal: a fatal error at start is also
// shown in a message box, unless the run is a scripted one that nobody watches (a box
// would wait for a click for ever), or no real display runs.
bool errorsInABox(const Options& o) {
    if (o.headless || o.frames || !o.script.empty() || o.autoplay || o.autoplayChallenge)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

int fail(const std::string& message) {
    std::fprintf(stderr, "varnello: %s\n", message.c_str());
    return 1;
}

}  // namespace

int failAtStart(const Options& o, const std::string& message, SDL_Window* window) {
    fail(message);
    if (errorsInABox(o))
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Varnello", message.c_str(), window);
    return 1;
}

namespace {

// The system's opener gets the link as its one argument, never through a shell; a link
// that looks like an option is refused so it cannot change what the opener does.
void openWithSystem(const std::string& url) {
    if (url.empty() || url[0] == '-') {
        eng::logLine("link not opened: \"%s\"", url.c_str());
        return;
    }
    if (!eng::spawnDetached({"xdg-open", url})) eng::logLine("cannot run xdg-open");
}

// The window as the event handler sees it.
class SdlWindowPort : public WindowPort {
public:
    explicit SdlWindowPort(SDL_Window* window) : window_(window) { remember(); }
    void toggleFullscreen() override {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            eng::logLine("cannot switch fullscreen: %s", SDL_GetError());
    }
    eng::Size pointSize() const override {
        int w = 1, h = 1;
        SDL_GetWindowSize(window_, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    eng::Size pixelSize() const override {
        int w = 1, h = 1;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    // Only a plain window is worth opening again: not fullscreen, maximised or minimised.
    void geometryChanged() override {
        constexpr Uint32 kNotPlain =
            SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED;
        if (!(SDL_GetWindowFlags(window_) & kNotPlain)) remember();
    }
    const WindowRect& last() const { return last_; }

private:
    // X11 window managers place a new window's frame, not its inside, at the position
    // asked for, while the position read back is the inside's: the borders come off, or
    // the window would creep down by its title bar at every start.
    void remember() {
        int top = 0, left = 0;
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        SDL_GetWindowPosition(window_, &last_.x, &last_.y);
        last_.x -= left;
        last_.y -= top;
        SDL_GetWindowSize(window_, &last_.w, &last_.h);
    }
    SDL_Window* window_;
    WindowRect last_;
};

class WindowLoop {
public:
    WindowLoop(const Options& o, SDL_Window* window, SdlWindowPort& port, Session& s,
               ScriptPlayer& player)
        : o_(o), window_(window), s_(s), engine_(*s.engine), player_(player), events_(s, port) {
        // In a window the simulated videos play by themselves, so the player only taps.
        if (o.autoplay)
            autoplay_.emplace(o.seed ? static_cast<uint64_t>(*o.seed) : 1u, o.autoplayContinue,
                              false, o.autoplayTour);
        challenges_ = makeChallengeRun(engine_, o, challengeError_);
    }

    // Runs until quit; false with `error` set when a scripted output failed.
    bool run(std::string& error);
    long lastFrame() const { return frame_ > 0 ? static_cast<long>(frame_ - 1) : 0; }
    const std::string& challengeError() const { return challengeError_; }
    // The exit status the challenge player asks for (0 when there is none).
    int challengeStatus() const { return challenges_ ? finishChallengeRun(*challenges_) : 0; }

private:
    bool runFrame(double dt, std::string& error);
    void runTick();
    void feed(const SDL_Event& ev);
    double seconds() const { return double(SDL_GetPerformanceCounter()) / freq_; }
    double refreshInterval() const;
    void pace(uint64_t frameStart);
    void waitInBackground();

    const Options& o_;
    SDL_Window* window_;
    Session& s_;
    eng::Engine& engine_;
    ScriptPlayer& player_;
    HostEvents events_;
    FrameSkip skip_;
    eng::TickPacer pacer_;
    std::optional<Autoplay> autoplay_;
    std::unique_ptr<ChallengeAutoplayRun> challenges_;
    std::string challengeError_;
    bool quit_ = false;
    int64_t frame_ = 0;
    uint64_t freq_ = SDL_GetPerformanceFrequency();
    uint64_t lastTick_ = 0;
    uint64_t rateStart_ = 0;  // when the refresh interval was last read
    double interval_ = 1.0 / 60;
};

// One tick of the game: the players decide, the simulated providers move on by the tick
// (so their timing is game time, and a run replays with them), then the engine's tick.
void WindowLoop::runTick() {
    Recorder* recorder = s_.recorder.get();
    if (recorder) recorder->beforeTick();
    if (autoplay_) autoplay_->beforeTick(engine_);
    if (challenges_) challenges_->beforeTick(engine_);
    tickProviders(s_, eng::Engine::kTickSeconds);
    engine_.tick();
    if (engine_.clock().isFixed()) engine_.clock().advance(1.0 / 60);
    if (recorder) recorder->afterTick();
}

bool WindowLoop::runFrame(double dt, std::string& error) {
    FrameRequests req = player_.deliver(frame_, engine_, s_.adPlugin);
    const int ticks = pacer_.ticksFor(dt);
    for (int t = ticks; t > 0; --t) runTick();
    auto scene = engine_.director().runningScene();
    events_.tick(dt);
    bool forced = events_.takeRedraw();
    if (scene && runInPlay(*scene)) {
        // No digest to tell whether it changed (at a thousand balls it costs a good part
        // of a frame): a frame that ran a tick draws, one that ran none has nothing new.
        if (ticks > 0 || forced) engine_.drawScene();
    } else {
        bool moving = false;
        uint64_t digest = scene ? sceneDigest(*scene, &moving) : 0;
        if (scene && skip_.shouldDraw(digest, seconds(), forced, moving)) engine_.drawScene();
    }
    bool ok = writeFrameOutputs(s_, static_cast<long>(frame_), req.screenshots, req.dumps, error);
    engine_.director().countFrame();
    ++frame_;
    if (req.quit || !ok || (o_.frames && frame_ >= *o_.frames) || quitSignal()) quit_ = true;
    if (challenges_ && challenges_->finished() && !o_.frames) quit_ = true;
    return ok;
}

// The display's refresh interval: a frame is drawn (at most) once per refresh.
double WindowLoop::refreshInterval() const {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 24 &&
        mode.refresh_rate <= 500)
        return 1.0 / mode.refresh_rate;
    return engine_.director().animationInterval();
}

void WindowLoop::feed(const SDL_Event& ev) {
    if (!events_.handle(ev)) quit_ = true;
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            skip_.input(seconds());
            break;
        default:
            break;
    }
}

// Sleeps out the rest of the frame, waking early for input.
void WindowLoop::pace(uint64_t frameStart) {
    double interval = interval_;
    double spent = double(SDL_GetPerformanceCounter() - frameStart) / freq_;
    if (spent >= interval) return;
    SDL_Event ev;
    if (SDL_WaitEventTimeout(&ev, static_cast<int>((interval - spent) * 1000))) feed(ev);
}

// No frames and no timers while away: block until something happens, redrawing the last
// picture when the window manager asks for it.
void WindowLoop::waitInBackground() {
    SDL_Event ev;
    // Woken now and then to see a quit signal.
    if (SDL_WaitEventTimeout(&ev, 250)) feed(ev);
    if (quitSignal()) quit_ = true;
    if (events_.takeRedraw()) engine_.drawScene();
}

bool WindowLoop::run(std::string& error) {
    lastTick_ = rateStart_ = SDL_GetPerformanceCounter();
    interval_ = refreshInterval();
    if (o_.frames && *o_.frames <= 0) return true;
    while (!quit_) {
        if (events_.inBackground()) waitInBackground();
        SDL_Event ev;
        while (!quit_ && SDL_PollEvent(&ev)) feed(ev);
        if (quit_ || events_.inBackground()) continue;
        uint64_t now = SDL_GetPerformanceCounter();
        if (events_.takeReturn()) {
            // The wall clock moved on while away, but the time away is no game time.
            if (engine_.clock().isFixed()) engine_.clock().advance(double(now - lastTick_) / freq_);
            lastTick_ = now;
            pacer_.reset();
        }
        // A stall (a drag of the window, a debugger) runs at most a few ticks: the pacer
        // slows the game rather than taking a huge step.
        double dt = double(now - lastTick_) / freq_;
        lastTick_ = now;
        if (!runFrame(dt, error)) return false;
        if (now - rateStart_ >= freq_) {
            interval_ = refreshInterval();  // the window may have moved to another display
            rateStart_ = now;
        }
        pace(now);
    }
    return true;
}

std::vector<WindowRect> usableAreas() {
    std::vector<WindowRect> areas;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0)
            areas.push_back({r.x, r.y, r.w, r.h});
    }
    return areas;
}

// The size asked for (--frame-size), else the one the player left, else the default;
// fitted to the display. It opens hidden: making its renderer may remake the window, and
// a window shown before that would be hidden and shown again, a false trip to the
// background.
SDL_Window* openWindow(const Options& o, eng::SettingsStore& profile) {
    std::optional<WindowRect> saved = savedWindow(profile);
    // A dense display draws the default window larger, as it draws everything else.
    const float scale = displayScale();
    const int defaultW = static_cast<int>(kWindowWidth * scale + 0.5f);
    const int defaultH = static_cast<int>(kWindowHeight * scale + 0.5f);
    int w = o.frameSizeGiven ? o.frameWidth : saved ? saved->w : defaultW;
    int h = o.frameSizeGiven ? o.frameHeight : saved ? saved->h : defaultH;
    Placement at = placeWindow(w, h, saved, usableAreas());
    return SDL_CreateWindow("Varnello", at.x ? *at.x : int(SDL_WINDOWPOS_CENTERED),
                            at.y ? *at.y : int(SDL_WINDOWPOS_CENTERED), at.size.w, at.size.h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
}

// Small enough for any screen, large enough that the field's buttons stay tappable. Set
// once the renderer is made: making it may remake the window, which forgets the hint.
void setMinimumSize(SDL_Window* window) {
    std::vector<WindowRect> areas = usableAreas();
    WindowRect least = minimumWindow(displayScale(), areas.empty() ? WindowRect{} : areas.front());
    SDL_SetWindowMinimumSize(window, least.w, least.h);
}

void setIcon(SDL_Window* window, const std::string& resourceDir) {
    std::string path = resourceDir + "/icon.png";
    SDL_Surface* icon = IMG_Load(path.c_str());
    if (!icon) {
        eng::logLine("window icon %s cannot be read: %s", path.c_str(), IMG_GetError());
        return;
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// The GPU back end where there is OpenGL, else the engine's own software one on the
// window's surface; SDL_RENDER_DRIVER=software asks for the software one.
std::unique_ptr<eng::RenderContext> renderTargetFor(SDL_Window* window) {
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool software = asked && SDL_strcasecmp(asked, "software") == 0;
    if (!software)
        if (auto ctx = eng::RenderContext::createForWindow(window, false)) return ctx;
    if (!software) eng::logDebug("no accelerated renderer; drawing in software");
    return eng::RenderContext::createForWindow(window, true);
}

// Where a window session is recorded: --record, else a new file among the kept ones beside
// the profile ("" for an in-memory profile, which keeps nothing).
std::string recordingPathFor(const Options& o) {
    if (!o.record.empty()) return o.record;
    std::string folder = recordingsFolderFor(profilePathFor(o));
    if (folder.empty()) return "";
    std::string error;
    std::string path = newRecordingPath(folder, error);
    if (path.empty()) eng::logLine("%s; this session is not recorded", error.c_str());
    return path;
}

}  // namespace

int runWindow(const Options& given, std::vector<ScriptEvent> script) {
    Options o = given;
    prepareRecording(o);
    // The click that focuses the window is the player's first tap, not lost.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SIGTERM and SIGINT stay the host's (a quit with the signal's status), not SDL's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return fail(std::string("cannot open a window (") + SDL_GetError() +
                    "); --headless runs without one");
    }
    Session s;
    std::string error;
    // The frame size follows the window, which opens where the profile says: the session
    // (and its profile) comes first, the frame is set before the game launches.
    if (!createSession(o, false, kWindowWidth, kWindowHeight, ProviderMode::Simulated, s, error)) {
        int status = failAtStart(o, error);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return status;
    }
    SDL_Window* window = openWindow(o, s.engine->store());
    if (!window) {
        std::string why = SDL_GetError();
        s.engine.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail("cannot open a window (" + why + "); --headless runs without one");
    }
    setIcon(window, s.engine->config().resourceDir);
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    s.engine->director().setFrameSize(static_cast<float>(pw), static_cast<float>(ph));
    // Recorded as it goes, so a crash keeps the session up to its last tick.
    if (std::string path = recordingPathFor(o); !path.empty()) {
        std::string recordError;
        if (!attachRecorder(o, s, ProviderMode::Simulated, path, recordError)) {
            if (!o.record.empty()) {
                s.engine.reset();
                SDL_DestroyWindow(window);
                SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
                return failAtStart(o, recordError);
            }
            eng::logLine("%s; this session is not recorded", recordError.c_str());
        }
    }
    // Gamepads come and go while the game runs; without the subsystem there are none.
    const bool pads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!pads) eng::logDebug("no gamepads: %s", SDL_GetError());

    int status = 0;
    if (auto target = renderTargetFor(window); !target) {
        status = failAtStart(o, "cannot create a renderer for the window", window);
    } else {
        eng::logDebug("the window is drawn by the %s back end", target->backendName());
        target->setBarColor(kBarColor);
        s.engine->setRenderContext(std::move(target));
        setMinimumSize(window);
        SDL_ShowWindow(window);
        s.engine->device().setLinkOpener(openWithSystem);
        launchGame(o, s);
        if (s.recorder) s.recorder->afterLaunch();
        ScriptPlayer player(std::move(script));
        SdlWindowPort port(window);
        WindowLoop loop(o, window, port, s, player);
        if (!loop.challengeError().empty()) {
            std::fprintf(stderr, "varnello: %s\n", loop.challengeError().c_str());
            shell::quit(*s.engine);
            status = 2;
        } else {
            bool ran = loop.run(error);
            if (s.recorder) s.recorder->finish();
            if (ran) writeExitOutputs(o, s, loop.lastFrame(), error);
            saveWindow(s.engine->store(), port.last());
            shell::quit(*s.engine);
            status = error.empty() ? statusAfterSignal(loop.challengeStatus()) : fail(error);
        }
    }
    if (pads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The renderer and its textures go before the window they draw into.
    s.engine.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return status;
}

int runWindowReplay(const Options& o) {
    Replayer replayer;
    std::string error;
    if (!replayer.load(o, error)) return fail(error);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fail(std::string("cannot open a window (") + SDL_GetError() +
                    "); --headless replays without one");
    const Options& r = replayer.options();
    Session s;
    int status = 1;
    SDL_Window* window = nullptr;
    if (!replayer.createSession(s, false, error)) {
        status = fail(error);
    } else {
        // The recorded frame, shrunk to fit the screen; the game draws it letterboxed.
        Placement at = placeWindow(r.frameWidth, r.frameHeight, std::nullopt, usableAreas());
        window =
            SDL_CreateWindow("Varnello replay", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             at.size.w, at.size.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        auto target = window ? renderTargetFor(window) : nullptr;
        if (!target) {
            status = fail("cannot open a window for the replay");
        } else {
            target->setBarColor(kBarColor);
            s.engine->setRenderContext(std::move(target));
            replayer.launch();
            eng::TickPacer pacer;
            const uint64_t freq = SDL_GetPerformanceFrequency();
            uint64_t last = SDL_GetPerformanceCounter();
            bool stopped = false;
            while (!stopped && replayer.status() < 0) {
                SDL_Event ev;
                while (SDL_PollEvent(&ev)) {
                    if (ev.type == SDL_QUIT ||
                        (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_ESCAPE))
                        stopped = true;
                    if (ev.type == SDL_WINDOWEVENT &&
                        ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        int pw = 0, ph = 0;
                        SDL_GetWindowSizeInPixels(window, &pw, &ph);
                        if (pw > 0 && ph > 0) s.engine->renderContext()->resize(pw, ph);
                    }
                }
                uint64_t now = SDL_GetPerformanceCounter();
                for (int t = pacer.ticksFor(double(now - last) / freq); t > 0 && replayer.step();
                     --t) {
                }
                last = now;
                s.engine->drawScene();
                SDL_Delay(5);  // the present waits for the display; this spares the CPU
            }
            if (stopped) {
                std::fprintf(stderr, "varnello: the replay was stopped at tick %ld\n",
                             s.engine->director().tickCount());
            } else {
                status = replayer.report();
            }
            if (!writeExitOutputs(r, s, s.engine->director().tickCount(), error))
                status = fail(error);
            shell::quit(*s.engine);
        }
    }
    s.engine.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return status;
}

}  // namespace host
