/*
 * Turns SDL events into game actions and keeps the state they share: who is away, what is held,
 * and whether a redraw or a quit is due. handle() sorts an event by type and passes it to the key,
 * pad, window or mouse code, which calls the same public actions a test or a replay can call. Keys
 * and stick do not turn the cannon directly: they set held flags, and steer(), run from tick(),
 * plays them as a touch on the field. Going to the background and coming back are a pair guarded
 * by background_, with an optional settling time in between during which frames still run.
 */
#include "events.h"

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "challenge/cha_game_query.h"
#include "endless/run_query.h"
#include "platform/audio.h"
#include "platform/layer.h"
#include "platform/store.h"
#include "platform/widgets.h"
#include "replay.h"
#include "shell/app.h"
#include "shell/profile_keys.h"

namespace host {
namespace {

// The list under a point, the top-most first.
eng::ScrollView* listAt(eng::Node& node, eng::Vec2 p) {
    // An invisible node hides its whole subtree, so a list inside a closed panel is never found.
    if (!node.visible()) return nullptr;
    const std::vector<eng::NodePtr>& children = node.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* list = listAt(**it, p)) return list;
    // Tested after the children, so a list nested inside another takes the wheel before the outer
    // one.
    auto* list = dynamic_cast<eng::ScrollView*>(&node);
    return list && list->acceptsPoint(p) ? list : nullptr;
}

bool isReturn(SDL_Keycode k) {
    return k == SDLK_RETURN || k == SDLK_KP_ENTER;
}

// The keys' and the stick's finger touches the field this far from the launch point, in
// design units, and turns around it; the cannon keeps within +-75 degrees.
constexpr float kAimRadius = 50;
// The finger stops turning 5 degrees past the cannon's own limit, so a key held long does not
// carry it further and further round the circle.
constexpr float kAimLimit = 80;
// A stick deflection below this share of its travel is no aim.
constexpr float kStickDeadZone = 0.25f;

}  // namespace

// The session and the window are kept by reference and must outlive this object. engine_ is
// declared before focus_, so it is already bound when focus_ takes it.
HostEvents::HostEvents(Session& session, WindowPort& window)
    : s_(session), engine_(*session.engine), window_(window), focus_(engine_) {}

// Has to run while SDL's game controller subsystem is still up, since the handles in pads_ belong
// to it.
HostEvents::~HostEvents() {
    for (void* pad : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad));
}

// The prompt object is kept after its first use and attached again later, so being attached, not
// merely existing, is what says it is up.
QuitPrompt* HostEvents::quitPrompt() const {
    return quitPrompt_ && quitPrompt_->attached() ? quitPrompt_.get() : nullptr;
}

// Reading clears the flag, so a single caller should poll it; a second one in the same frame would
// get false.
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

// Mouse positions come in points and the picture is laid out in pixels: a window 1280 points and
// 2560 pixels wide gives 2 pixels per point. The lower bound of 1 keeps a window without width
// from dividing by zero.
eng::Affine HostEvents::windowToScene() const {
    eng::Size points = window_.pointSize(), pixels = window_.pixelSize();
    float pixelsPerPoint = pixels.width / std::max(points.width, 1.0f);
    return windowToDesign(engine_.director(), pixels, pixelsPerPoint);
}

// Host panels first (the quit prompt, a video, the leaderboard), then the game's screens
// from the top; when no screen takes it, the home screen's answer: ask before quitting.
void HostEvents::back() {
    // Recorded before it is known who answers, so a back that merely closes a host panel is in the
    // recording too.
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
        // The mouse's touch is cancelled before the prompt covers the game; otherwise a drag in
        // progress would go on underneath it.
        finger_.cancel(engine_);
        quitPrompt_->ensureAttached();
    }
}

// Unlike soundToggle, this records the input even when a host overlay then makes it do nothing.
void HostEvents::pauseToggle() {
    if (s_.recorder) s_.recorder->input("pause");
    if (hostOverlayShown()) return;
    if (auto scene = engine_.director().runningScene()) eng::offerPauseToggle(*scene);
}

void HostEvents::wheel(eng::Vec2 windowPoint, float notches) {
    wheelAt(windowToScene().apply(windowPoint), notches);
}

// The recorded point is in design units, already converted by wheel(), so the recording does not
// depend on the window's size. With kWheelStep at 24, -2 notches scroll the list by 48.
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

// Two calls can follow each other: a focus loss with `settle`, then a minimise without it. The
// second finds background_ already set, so it just ends the settling time and asks for one last
// redraw; the game itself is sent away once.
void HostEvents::goBackground(bool settle) {
    focusLost_ = false;  // whatever sent the game away, it was not only the focus
    if (!settle && settle_ > 0) {
        // Minimised while the pause screen faded in: the frames stop now.
        endSettle();
        redraw_ = true;
    }
    if (background_) return;
    background_ = true;
    eng::logDebug("window: the game goes to the background");
    finger_.cancel(engine_);
    // Cleared here without touchEnded, so that a later releaseAim does not end a touch that no
    // longer exists.
    aimDown_ = false;  // the engine cancels the touch
    shell::enterBackground(engine_);
    if (settle) {
        // The game is away (a run has paused, sound has stopped); its frames go on a
        // moment so the pause screen is on the window the player looks at.
        settle_ = kSettleTime;
        if (s_.recorder) s_.recorder->input("settle");
        // Frames run again from here until endSettle stops them; inBackground() stays false for as
        // long as settle_ is above zero.
        engine_.director().startAnimation();
    }
}

// One return can bring several window events, such as shown, restored and focus gained. The first
// does the work and the others leave at this check, so returned_ is set once.
void HostEvents::goForeground() {
    if (!background_) return;
    // Coming back in the middle of the settling time stops the animation first, so enterForeground
    // starts from the same state as after a settling time that ran out.
    if (settle_ > 0) endSettle();
    background_ = false;
    returned_ = true;
    eng::logDebug("window: the game comes back");
    shell::enterForeground(engine_);
}

// background_ is left alone: zeroing settle_ is what turns inBackground() true. The "settled"
// entry closes the "settle" one that goBackground recorded.
void HostEvents::endSettle() {
    settle_ = 0;
    if (s_.recorder) s_.recorder->input("settled");
    engine_.director().stopAnimation();
}

// The quit prompt does not block the sound key, while a video or the leaderboard on its own does.
// A blocked press is not recorded.
void HostEvents::soundToggle() {
    if (hostOverlayShown() && !quitPrompt()) return;
    if (s_.recorder) s_.recorder->input("sound");
    shell::toggleSound(engine_);
}

// The step lands on whole tenths whatever the volume was: 0.74 and a step of 1 give round(8.4) /
// 10 = 0.8. Sound that is off counts as volume 0, so one step up turns it on at 0.1, and a step
// down leaves it off.
void HostEvents::volumeStep(int tenths) {
    if (s_.recorder) s_.recorder->input("volume " + std::to_string(tenths));
    eng::Audio& audio = engine_.audio();
    bool off = engine_.store().getInt(profile::kSound) < 0;
    float v = off ? 0 : audio.effectsVolume();
    v = std::clamp(std::round(v * 10 + tenths) / 10, 0.0f, 1.0f);
    // Reaching zero flips the sound switch and leaves the effects volume as it was, rather than
    // setting it to 0.
    if (v <= 0) {
        if (!off) shell::toggleSound(engine_);
        return;
    }
    // The switch goes on before the volume is set, so the stepped value is the last one applied.
    if (off) shell::toggleSound(engine_);
    audio.setEffectsVolume(v);
}

// Looks for an endless run first and a challenge second. When neither is in the scene it returns
// false and leaves both outputs untouched.
bool HostEvents::launchPoint(eng::Vec2& world, float& cannonAngle) const {
    auto scene = engine_.director().runningScene();
    if (!scene) return false;
    if (auto* run = query::find<RunQuery>(*scene)) {
        world = run->to_world(run->launch_point());
        cannonAngle = run->cannon_angle();
        return true;
    }
    if (auto* game = query::find<ChaGameQuery>(*scene)) {
        world = game->to_world(game->launch_point());
        cannonAngle = game->cannon_angle();
        return true;
    }
    return false;
}

// Decides whether the arrows and the d-pad steer or move the focus ring. Finding a run in the
// scene is not enough: it must be playing and be the top-most screen, with no host overlay shown.
bool HostEvents::aiming() const {
    auto scene = engine_.director().runningScene();
    if (!scene || hostOverlayShown()) return false;
    // Only while the game is the top-most screen: a screen laid over a run takes the keys.
    const eng::Node* top = topScreen(*scene);
    if (auto* run = query::find<RunQuery>(*scene))
        return run->run_state() == RunState::Playing && top == &run->screen_node();
    if (auto* game = query::find<ChaGameQuery>(*scene))
        return game->run_state() == ChallengeState::Playing && top == &game->screen_node();
    return false;
}

// Key and d-pad in the same direction count once, and opposite directions cancel out. The stick is
// added on top: right key with the stick at -0.4 gives 0.6, while a stick at 0.2 is inside the
// dead zone and adds nothing. The clamp also absorbs a full left stick, which comes in slightly
// below -1.
float HostEvents::heldAim() const {
    float keys = float(keyRight_ || padRight_) - float(keyLeft_ || padLeft_);
    float stick = std::fabs(stickX_) < kStickDeadZone ? 0 : stickX_;
    return std::clamp(keys + stick, -1.0f, 1.0f);
}

// Lifts the finger where it last stood on the circle, so the release itself does not turn the
// cannon. If the run has left the scene there is no circle to place it on, and the touch is
// cancelled instead.
void HostEvents::releaseAim() {
    if (!aimDown_) return;
    aimDown_ = false;
    eng::Vec2 launch;
    float angle = 0;
    if (!launchPoint(launch, angle)) {
        engine_.touch().touchCancelled();
        return;
    }
    // Degrees are measured from straight up, clockwise, hence sine for x and cosine for y: 30
    // degrees puts the finger 25 units right of the launch point and 43.3 above it.
    float a = aimAngle_ * 3.14159265f / 180;
    engine_.touch().touchEnded(
        {launch.x + kAimRadius * std::sin(a), launch.y + kAimRadius * std::cos(a)});
}

// The keys and the stick move a finger of their own on a circle around the launch point:
// the cannon follows it as it follows a drag, by as many degrees as the finger turns.
void HostEvents::steer(float dt) {
    float rate = heldAim();
    // A mouse touch in progress wins over the keys, so the two do not send touches at the same
    // time. Letting go, a pause or a new screen on top ends the held touch here too.
    if (rate == 0 || finger_.down() || !aiming()) {
        releaseAim();
        return;
    }
    eng::Vec2 launch;
    float angle = 0;
    if (!launchPoint(launch, angle)) return;
    auto at = [&] {
        float a = aimAngle_ * 3.14159265f / 180;
        return eng::Vec2{launch.x + kAimRadius * std::sin(a), launch.y + kAimRadius * std::cos(a)};
    };
    if (!aimDown_) {
        aimDown_ = true;
        // The finger goes down at the cannon's present angle, before this frame's turn is added,
        // so the drag starts level with the cannon and the first touchMoved already turns it.
        aimAngle_ = angle;
        engine_.touch().touchBegan(at());
    }
    // At a sixtieth of a second a frame, a held key turns 90 / 60 = 1.5 degrees, and a stick at
    // half travel 0.75.
    aimAngle_ = std::clamp(aimAngle_ + rate * kAimSpeed * dt, -kAimLimit, kAimLimit);
    engine_.touch().touchMoved(at());
}

void HostEvents::tick(float dt) {
    // While the pause screen fades in, steering and the focus ring rest. When the time is up the
    // animation stops, and the redraw flag asks for the picture that stays on the window.
    if (settle_ > 0) {
        settle_ -= dt;
        if (settle_ <= 0) {
            endSettle();
            redraw_ = true;
        }
        return;
    }
    if (background_) return;
    steer(dt);
    focus_.refresh();
}

void HostEvents::moveFocus(int step) {
    if (quitPrompt() || hostOverlayShown()) return;
    if (focus_.move(step)) redraw_ = true;
}

// A tap on the focused button; with none, the field's tap that starts a run (the home
// screen's, a challenge before its first touch).
void HostEvents::activate() {
    // confirm() does not quit by itself: handle() checks confirmed() after the event and sets
    // quit_ there.
    if (auto* prompt = quitPrompt()) {
        prompt->confirm();
        return;
    }
    if (auto* board = s_.gameServices->overlay()) {
        board->detach();
        return;
    }
    // This leaves the videos, which this action does not close, and a mouse touch in progress,
    // which a second touch would disturb.
    if (hostOverlayShown() || finger_.down()) return;
    auto scene = engine_.director().runningScene();
    if (!scene) return;
    if (auto target = focus_.current()) {
        engine_.touch().touchBegan(target->world);
        engine_.touch().touchEnded(target->world);
        redraw_ = true;
        return;
    }
    const eng::Node* top = topScreen(*scene);
    // An endless run qualifies at home with no live pop-up, a challenge when it is ready, and
    // either one just as the top-most screen.
    bool startsRun = false;
    if (auto* run = query::find<RunQuery>(*scene))
        startsRun = run->run_state() == RunState::Home && top == &run->screen_node() &&
                    !run->control("pop_up").live;
    if (auto* game = query::find<ChaGameQuery>(*scene))
        startsRun = game->run_state() == ChallengeState::Ready && top == &game->screen_node();
    eng::Vec2 launch;
    float angle = 0;
    if (!startsRun || !launchPoint(launch, angle)) return;
    eng::Vec2 field{launch.x, launch.y + kAimRadius};
    engine_.touch().touchBegan(field);
    engine_.touch().touchEnded(field);
}

void HostEvents::handlePadDevice(const SDL_ControllerDeviceEvent& ev, bool added) {
    if (added) {
        // `which` is the joystick's index here, an instance id on removal.
        if (!SDL_IsGameController(ev.which)) return;
        // A pad that is already open can be announced again. Comparing instance ids keeps it to
        // one entry, so gamepads() stays right and it is closed once.
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(ev.which);
        for (void* pad : pads_)
            if (SDL_JoystickInstanceID(
                    SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(pad))) == id)
                return;
        if (SDL_GameController* pad = SDL_GameControllerOpen(ev.which)) {
            pads_.push_back(pad);
            eng::logDebug("gamepad: %s", SDL_GameControllerName(pad));
        } else {
            eng::logLine("gamepad: cannot open %s", SDL_GetError());
        }
        return;
    }
    for (auto it = pads_.begin(); it != pads_.end(); ++it) {
        auto* pad = static_cast<SDL_GameController*>(*it);
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) != ev.which) continue;
        SDL_GameControllerClose(pad);
        pads_.erase(it);
        break;
    }
    // With the last pad gone, its held direction is dropped; otherwise the cannon would go on
    // turning after the pad was unplugged.
    if (pads_.empty()) {
        padLeft_ = padRight_ = false;
        stickX_ = 0;
    }
}

void HostEvents::handlePadButton(const SDL_ControllerButtonEvent& ev, bool down) {
    // Releases pass even in the background, so a d-pad direction let go while the game is away is
    // not still held on return.
    if (background_ && down) return;
    const bool aim = aiming();
    switch (ev.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            // A press counts as held aim just while a run is aimed, and as a focus step otherwise.
            // A release clears the flag in both cases, even if the screen changed in between.
            padLeft_ = down && aim;
            if (down && !aim) moveFocus(-1);
            return;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            padRight_ = down && aim;
            if (down && !aim) moveFocus(1);
            return;
        default:
            break;
    }
    if (!down || background_) return;
    switch (ev.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            if (!aim) moveFocus(-1);
            break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            if (!aim) moveFocus(1);
            break;
        case SDL_CONTROLLER_BUTTON_A:
            activate();
            break;
        case SDL_CONTROLLER_BUTTON_B:
            back();
            break;
        case SDL_CONTROLLER_BUTTON_START:
            pauseToggle();
            break;
        default:
            break;
    }
}

// Runs in the background as well, unlike handleKey's actions, so an arrow released while away does
// not stay held.
void HostEvents::handleKeyUp(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_LEFT) keyLeft_ = false;
    if (key.keysym.sym == SDLK_RIGHT) keyRight_ = false;
}

void HostEvents::handleKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode k = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    // Tested before the repeat and background checks, so quitting works at any time.
    if (k == SDLK_q && (mod & KMOD_CTRL)) {
        quit_ = true;
        return;
    }
    // Holding a key acts once: a held arrow moves the focus by one button, and a held volume key
    // changes one tenth. Aiming needs no repeats, as the flag stays set until the key goes up.
    if (key.repeat) return;
    // Comes before the plain Enter below, which would otherwise take Alt+Enter as a tap on the
    // focused button.
    if (k == SDLK_F11 || (isReturn(k) && (mod & KMOD_ALT))) {
        window_.toggleFullscreen();
        return;
    }
    if (background_) return;
    const bool aim = aiming();
    if (k == SDLK_ESCAPE || key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
        back();
    } else if (isReturn(k)) {
        activate();
    } else if (k == SDLK_SPACE && focus_.shown() && !aim) {
        activate();
    } else if (k == SDLK_p || k == SDLK_SPACE) {
        // Space gets here when the ring is hidden or a run is being aimed.
        pauseToggle();
    } else if (k == SDLK_m || k == SDLK_AUDIOMUTE || k == SDLK_MUTE) {
        soundToggle();
    } else if (k == SDLK_VOLUMEUP || k == SDLK_VOLUMEDOWN) {
        volumeStep(k == SDLK_VOLUMEUP ? 1 : -1);
    } else if (k == SDLK_LEFT || k == SDLK_RIGHT) {
        if (aim)
            (k == SDLK_LEFT ? keyLeft_ : keyRight_) = true;
        else
            moveFocus(k == SDLK_LEFT ? -1 : 1);
    } else if ((k == SDLK_UP || k == SDLK_DOWN) && !aim) {
        moveFocus(k == SDLK_UP ? -1 : 1);
    } else if (k == SDLK_TAB) {
        moveFocus(mod & KMOD_SHIFT ? -1 : 1);
    }
}

void HostEvents::handleWindowEvent(const SDL_WindowEvent& ev) {
    switch (ev.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            // The game laid itself out for the launch frame; a resized window shows that
            // frame whole, scaled and centred, rather than cropping the field.
            eng::Size px = window_.pixelSize();
            // A window without area leaves the render context at its previous size.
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
            // Without this, a focus loss arriving after a minimise would set focusLost_, and a
            // click could then wake a game that was not away for its focus alone.
            if (background_) break;
            goBackground(true);
            // Set after the call, because goBackground clears it.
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
        case SDL_KEYUP:
            handleKeyUp(ev.key);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            handlePadDevice(ev.cdevice, ev.type == SDL_CONTROLLERDEVICEADDED);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            handlePadButton(ev.cbutton, ev.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            // Updated in the background too, so the value is current on return. SDL's range is
            // -32768 to 32767, which makes full right exactly 1.
            if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stickX_ = ev.caxis.value / 32767.0f;
            break;
        case SDL_MOUSEWHEEL: {
            if (background_) break;
            float notches = ev.wheel.preciseY;
            // A flipped wheel reports its values reversed; undoing that keeps the sign wheelAt
            // expects.
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            wheel({static_cast<float>(ev.wheel.mouseX), static_cast<float>(ev.wheel.mouseY)},
                  notches);
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            // A click on the unfocused window may arrive before the focus does: it brings
            // the game back and counts, rather than being lost.
            if (background_ && focusLost_) goForeground();
            if (background_) break;
            // Comes before the test for the bars, so a press beside the field hides the ring as
            // well.
            focus_.clear();  // the mouse took over
            // Only the field takes taps: a press in the bars beside it is no touch.
            eng::Size points = window_.pointSize(), pixels = window_.pixelSize();
            float pixelsPerPoint = pixels.width / std::max(points.width, 1.0f);
            eng::Vec2 at{static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)};
            if (!onFrame(engine_.director(), pixels, pixelsPerPoint, at)) break;
            // The keys' touch is ended before the mouse begins its own, so the game sees one
            // finger at a time.
            releaseAim();
            finger_.handle(ev, engine_, windowToScene());
            break;
        }
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            if (!background_) finger_.handle(ev, engine_, windowToScene());
            break;
        default:
            break;
    }
    // Checked after the event has been handled, so a prompt confirmed by mouse, key or pad quits
    // in the same call. quit_ is not reset, so later calls return false too.
    if (auto* prompt = quitPrompt(); prompt && prompt->confirmed()) quit_ = true;
    return !quit_;
}

}  // namespace host
