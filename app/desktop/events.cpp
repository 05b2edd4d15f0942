#include "events.h"

#include <SDL_keyboard.h>

#include <algorithm>
#include <vector>

#include "platform/layer.h"
#include "platform/widgets.h"
#include "replay.h"
#include "shell/app.h"

namespace host {
namespace {

// The list under a point, the top-most first.
eng::ScrollView* listAt(eng::Node& node, eng::Vec2 p) {
    if (!node.visible()) return nullptr;
    const std::vector<eng::NodePtr>& children = node.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* list = listAt(**it, p)) return list;
    auto* list = dynamic_cast<eng::ScrollView*>(&node);
    return list && list->acceptsPoint(p) ? list : nullptr;
}

bool isReturn(SDL_Keycode k) {
    return k == SDLK_RETURN || k == SDLK_KP_ENTER;
}

}  // namespace

HostEvents::HostEvents(Session& session, WindowPort& window)
    : s_(session), engine_(*session.engine), window_(window) {}

HostEvents::~HostEvents() = default;

QuitPrompt* HostEvents::quitPrompt() const {
    return quitPrompt_ && quitPrompt_->attached() ? quitPrompt_.get() : nullptr;
}

bool HostEvents::takeRedraw() {
    return std::exchange(redraw_, false);
}
bool HostEvents::takeReturn() {
    return std::exchange(returned_, false);
}

bool HostEvents::hostOverlayShown() const {
    return quitPrompt() || s_.videoHost->standIn() || s_.adPlugin->standIn() ||
           s_.gameServices->overlay();
}

eng::Affine HostEvents::windowToScene() const {
    eng::Size points = window_.pointSize(), pixels = window_.pixelSize();
    float pixelsPerPoint = pixels.width / std::max(points.width, 1.0f);
    return windowToDesign(engine_.director(), pixels, pixelsPerPoint);
}

// Host panels first (the quit prompt, a video, the leaderboard), then the game's screens
// from the top; when no screen takes it, the home screen's answer: ask before quitting.
void HostEvents::back() {
    if (s_.recorder) s_.recorder->input("back");
    if (auto* prompt = quitPrompt()) {
        prompt->detach();
    } else if (auto* video = s_.videoHost->standIn()) {
        video->requestClose();
    } else if (auto* video = s_.adPlugin->standIn()) {
        video->requestClose();
    } else if (auto* board = s_.gameServices->overlay()) {
        board->detach();
    } else {
        auto scene = engine_.director().runningScene();
        if (scene && eng::offerBack(*scene)) return;
        if (!quitPrompt_) quitPrompt_ = std::make_unique<QuitPrompt>(engine_);
        finger_.cancel(engine_);
        quitPrompt_->ensureAttached();
    }
}

void HostEvents::pauseToggle() {
    if (s_.recorder) s_.recorder->input("pause");
    if (hostOverlayShown()) return;
    if (auto scene = engine_.director().runningScene()) eng::offerPauseToggle(*scene);
}

void HostEvents::wheel(eng::Vec2 windowPoint, float notches) {
    wheelAt(windowToScene().apply(windowPoint), notches);
}

void HostEvents::wheelAt(eng::Vec2 p, float notches) {
    if (s_.recorder)
        s_.recorder->input("wheel " + exactFloat(p.x) + " " + exactFloat(p.y) + " " +
                           exactFloat(notches));
    if (hostOverlayShown() || notches == 0) return;
    auto scene = engine_.director().runningScene();
    if (!scene) return;
    // The wheel turned towards the player (negative) goes further down the list.
    if (auto* list = listAt(*scene, p)) list->scrollBy(-notches * kWheelStep);
}

void HostEvents::goBackground() {
    focusLost_ = false;  // whatever sent the game away, it was not only the focus
    if (background_) return;
    background_ = true;
    eng::logDebug("window: the game goes to the background");
    finger_.cancel(engine_);
    shell::enterBackground(engine_);
}

void HostEvents::goForeground() {
    if (!background_) return;
    background_ = false;
    returned_ = true;
    eng::logDebug("window: the game comes back");
    shell::enterForeground(engine_);
}

void HostEvents::handleKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode k = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    if (k == SDLK_q && (mod & KMOD_CTRL)) {
        quit_ = true;
        return;
    }
    if (key.repeat) return;
    if (k == SDLK_F11 || (isReturn(k) && (mod & KMOD_ALT))) {
        window_.toggleFullscreen();
        return;
    }
    if (background_) return;
    if (k == SDLK_ESCAPE || key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
        back();
    } else if (auto* prompt = quitPrompt(); prompt && isReturn(k)) {
        prompt->confirm();
    } else if (k == SDLK_p || k == SDLK_SPACE) {
        pauseToggle();
    }
}

void HostEvents::handleWindowEvent(const SDL_WindowEvent& ev) {
    switch (ev.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The game laid itself out for the launch frame; a resized window shows that
            // frame whole, scaled and centred, rather than cropping the field.
            eng::Size px = window_.pixelSize();
            if (px.width <= 0 || px.height <= 0) break;
            if (auto* ctx = engine_.renderContext())
                ctx->resize(static_cast<int>(px.width), static_cast<int>(px.height));
            redraw_ = true;
            window_.geometryChanged();
            break;
        }
        case SDL_WINDOWEVENT_MOVED:
            window_.geometryChanged();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            redraw_ = true;
            break;
        // Some window managers hide a minimised window rather than minimise it.
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (background_) break;
            goBackground();
            focusLost_ = true;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            goBackground();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            goForeground();
            break;
        default:
            break;
    }
}

bool HostEvents::handle(const SDL_Event& ev) {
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
        case SDL_KEYDOWN:
            handleKey(ev.key);
            break;
        case SDL_MOUSEWHEEL: {
            if (background_) break;
            float notches = ev.wheel.preciseY;
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            wheel({static_cast<float>(ev.wheel.mouseX), static_cast<float>(ev.wheel.mouseY)},
                  notches);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            // A click on the unfocused window may arrive before the focus does: it brings
            // the game back and counts, rather than being lost.
            if (background_ && focusLost_) goForeground();
            if (!background_) finger_.handle(ev, engine_, windowToScene());
            break;
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            if (!background_) finger_.handle(ev, engine_, windowToScene());
            break;
        default:
            break;
    }
    if (auto* prompt = quitPrompt(); prompt && prompt->confirmed()) quit_ = true;
    return !quit_;
}

}  // namespace host
