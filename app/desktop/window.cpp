#include "window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "autoplay.h"
#include "challenge_autoplay.h"
#include "challenge_run.h"
#include "exit_outputs.h"
#include "input.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/render.h"
#include "script_player.h"
#include "session.h"
#include "shell/app.h"

namespace host {
namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "varnello: %s\n", message.c_str());
    return 1;
}

// The system's opener gets the link as its one argument, never through a shell; a link
// that looks like an option is refused so it cannot change what the opener does.
void openWithSystem(const std::string& url) {
    if (url.empty() || url[0] == '-') {
        eng::logLine("link not opened: \"%s\"", url.c_str());
        return;
    }
    if (!eng::spawnDetached({"xdg-open", url})) eng::logLine("cannot run xdg-open");
}

class WindowLoop {
public:
    WindowLoop(const Options& o, SDL_Window* window, Session& s, ScriptPlayer& player)
        : o_(o), window_(window), s_(s), engine_(*s.engine), player_(player) {
        // In a window the simulated videos play by themselves, so the player only taps.
        if (o.autoplay) autoplay_.emplace(o.seed ? static_cast<uint64_t>(*o.seed) : 1u,
                                          o.autoplayContinue, false, o.autoplayTour);
        challenges_ = makeChallengeRun(engine_, o, challengeError_);
    }

    // Runs until quit; false with `error` set when a scripted output failed.
    bool run(std::string& error);
    long lastFrame() const { return frame_ > 0 ? static_cast<long>(frame_ - 1) : 0; }
    const std::string& challengeError() const { return challengeError_; }
    // The exit status the challenge player asks for (0 when there is none).
    int challengeStatus() const { return challenges_ ? finishChallengeRun(*challenges_) : 0; }

private:
    bool handle(const SDL_Event& ev);
    void handleWindowEvent(const SDL_WindowEvent& ev);
    void handleMouse(const SDL_Event& ev);
    void goBackground();
    void goForeground();
    bool runFrame(float dt, std::string& error);
    void measureFrameRate(uint64_t now);
    void pace(uint64_t frameStart);

    const Options& o_;
    SDL_Window* window_;
    Session& s_;
    eng::Engine& engine_;
    ScriptPlayer& player_;
    std::optional<Autoplay> autoplay_;
    std::unique_ptr<ChallengeAutoplayRun> challenges_;
    std::string challengeError_;
    bool quit_ = false;
    bool background_ = false;
    MouseFinger finger_;
    int64_t frame_ = 0;
    uint64_t freq_ = SDL_GetPerformanceFrequency();
    uint64_t lastTick_ = 0;
    uint64_t rateStart_ = 0;
    int rateFrames_ = 0;
};

void WindowLoop::goBackground() {
    if (background_) return;
    background_ = true;
    finger_.cancel(engine_);
    shell::enterBackground(engine_);
}

void WindowLoop::goForeground() {
    if (!background_) return;
    background_ = false;
    uint64_t now = SDL_GetPerformanceCounter();
    // The wall clock moved on while away, but the time away is not a frame's dt.
    if (engine_.clock().isFixed()) engine_.clock().advance(double(now - lastTick_) / freq_);
    lastTick_ = now;
    shell::enterForeground(engine_);
}

void WindowLoop::handleWindowEvent(const SDL_WindowEvent& ev) {
    switch (ev.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The game laid itself out for the launch frame; a resized window shows that
            // frame whole, scaled and centred, rather than cropping the field.
            int w = 0, h = 0;
            SDL_GetWindowSizeInPixels(window_, &w, &h);
            if (w <= 0 || h <= 0) break;
            if (auto* ctx = engine_.renderContext()) ctx->resize(w, h);
            break;
        }
        // Some window managers hide a minimised window rather than minimise it.
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            goBackground();
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            goForeground();
            break;
        default:
            break;
    }
}

void WindowLoop::handleMouse(const SDL_Event& ev) {
    if (background_) return;
    int ww = 1, wh = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    float pixelsPerPoint = static_cast<float>(pw) / static_cast<float>(std::max(ww, 1));
    eng::Affine toScene = windowToDesign(
        engine_.director(), {static_cast<float>(pw), static_cast<float>(ph)}, pixelsPerPoint);
    finger_.handle(ev, engine_, toScene);
}

bool WindowLoop::handle(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            quit_ = true;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            goBackground();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            goForeground();
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(ev.window);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            handleMouse(ev);
            break;
        default:
            break;
    }
    return !quit_;
}

bool WindowLoop::runFrame(float dt, std::string& error) {
    FrameRequests req = player_.deliver(frame_, engine_, s_.adPlugin);
    if (autoplay_) autoplay_->beforeFrame(engine_);
    if (challenges_) challenges_->beforeFrame(engine_);
    tickProviders(s_, dt);
    engine_.frame(dt, true);
    if (engine_.clock().isFixed()) engine_.clock().advance(dt);
    bool ok = writeFrameOutputs(s_, static_cast<long>(frame_), req.screenshots, req.dumps, error);
    ++frame_;
    if (req.quit || !ok || (o_.frames && frame_ >= *o_.frames)) quit_ = true;
    if (challenges_ && challenges_->finished() && !o_.frames) quit_ = true;
    return ok;
}

void WindowLoop::measureFrameRate(uint64_t now) {
    ++rateFrames_;
    double elapsed = double(now - rateStart_) / freq_;
    if (elapsed < 1.0) return;
    engine_.director().setMeasuredFrameRate(static_cast<float>(rateFrames_ / elapsed));
    rateStart_ = now;
    rateFrames_ = 0;
}

void WindowLoop::pace(uint64_t frameStart) {
    double interval = engine_.director().animationInterval();
    double spent = double(SDL_GetPerformanceCounter() - frameStart) / freq_;
    if (spent < interval) SDL_Delay(static_cast<uint32_t>((interval - spent) * 1000));
}

bool WindowLoop::run(std::string& error) {
    lastTick_ = rateStart_ = SDL_GetPerformanceCounter();
    if (o_.frames && *o_.frames <= 0) return true;
    while (!quit_) {
        SDL_Event ev;
        if (background_) {
            // No frames and no timers while away: just wait for the way back.
            if (SDL_WaitEventTimeout(&ev, 250)) handle(ev);
        }
        while (!quit_ && SDL_PollEvent(&ev)) handle(ev);
        if (quit_ || background_) continue;
        uint64_t now = SDL_GetPerformanceCounter();
        // A stall (a drag of the window, a debugger) is not allowed to become one huge step.
        float dt = static_cast<float>(std::min(double(now - lastTick_) / freq_, 0.25));
        lastTick_ = now;
        if (!runFrame(dt, error)) return false;
        measureFrameRate(now);
        pace(now);
    }
    return true;
}

SDL_Window* openWindow(const Options& o) {
    int w = o.frameSizeGiven ? o.frameWidth : kWindowWidth;
    int h = o.frameSizeGiven ? o.frameHeight : kWindowHeight;
    return SDL_CreateWindow("Varnello", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
}

std::unique_ptr<eng::RenderContext> renderTargetFor(SDL_Window* window) {
    if (auto ctx = eng::RenderContext::createForWindow(window, false)) return ctx;
    eng::logLine("no accelerated renderer; drawing in software");
    return eng::RenderContext::createForWindow(window, true);
}

}  // namespace

int runWindow(const Options& o, std::vector<ScriptEvent> script) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return fail(std::string("cannot open a window (") + SDL_GetError() +
                    "); --headless runs without one");
    }
    SDL_Window* window = openWindow(o);
    if (!window) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return fail("cannot open a window (" + why + "); --headless runs without one");
    }
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(window, &pw, &ph);

    Session s;
    std::string error;
    int status = 0;
    if (!createSession(o, false, pw, ph, ProviderMode::Simulated, s, error)) {
        status = fail(error);
    } else if (auto target = renderTargetFor(window); !target) {
        status = fail("cannot create a renderer for the window");
    } else {
        s.engine->setRenderContext(std::move(target));
        s.engine->device().setLinkOpener(openWithSystem);
        launchGame(o, s);
        ScriptPlayer player(std::move(script));
        WindowLoop loop(o, window, s, player);
        if (!loop.challengeError().empty()) {
            std::fprintf(stderr, "varnello: %s\n", loop.challengeError().c_str());
            shell::quit(*s.engine);
            status = 2;
        } else {
            if (loop.run(error)) writeExitOutputs(o, s, loop.lastFrame(), error);
            shell::quit(*s.engine);
            status = error.empty() ? loop.challengeStatus() : fail(error);
        }
    }
    // The renderer and its textures go before the window they draw into.
    s.engine.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return status;
}

}  // namespace host
