// The window's event handler: every SDL event of the desktop window goes through
// HostEvents::handle, so a test that feeds it synthetic events exercises what a player's
// keys, mouse, wheel and window manager do.
//
//   Esc, the phone's back key   back: the top-most screen answers (a run pauses, a panel
//                               closes); on the home screen a prompt asks before quitting
//   P, Space                    pause a run, resume it (Space acts on the focused button
//                               while the focus ring shows)
//   arrows, Tab                 in a run, Left and Right turn the cannon; elsewhere they
//                               move the focus ring over the screen's buttons
//   Enter                       acts on the focused button; with none, starts a run
//   M, the mute key             sound on and off (the settings switch, saved)
//   volume keys                 the effect volume in tenths; down to nothing is sound off
//   F11, Alt+Enter              fullscreen on and off
//   Ctrl+Q, closing the window  quit
//   gamepad (hot-plugged)       left stick or d-pad aims in a run and moves the focus ring
//                               elsewhere; A as Enter, B as back, Start as pause
//   focus lost, minimised, the phone's background event
//                               the game goes to the background; it comes back when the
//                               window is focused or restored again. A focus loss lets the
//                               pause screen fade in before the frames stop.
//   mouse                       the finger (left button); the wheel scrolls the list under
//                               it; a press in the bars beside the field is no touch
#pragma once

#include <SDL_events.h>

#include <memory>
#include <vector>

#include "focus.h"
#include "input.h"
#include "overlay.h"
#include "platform/types.h"
#include "session.h"

namespace host {

// What the handler needs of the window; the desktop window implements it on SDL, a test
// with a stand-in.
class WindowPort {
public:
    virtual ~WindowPort() = default;
    virtual void toggleFullscreen() = 0;
    // The window's size in points (the unit of mouse coordinates) and in pixels.
    virtual eng::Size pointSize() const = 0;
    virtual eng::Size pixelSize() const = 0;
    // The window was moved or resized by the player.
    virtual void geometryChanged() {}
};

class HostEvents {
public:
    // Design units the list moves for one notch of the wheel.
    static constexpr float kWheelStep = 24;

    HostEvents(Session& session, WindowPort& window);
    ~HostEvents();

    // Feeds one event. False once the program is to quit.
    bool handle(const SDL_Event& ev);
    bool quitting() const { return quit_; }
    // Away: no frames run (after the moment a focus loss leaves the pause screen).
    bool inBackground() const { return background_ && settle_ <= 0; }
    // The quit prompt, while it is up.
    QuitPrompt* quitPrompt() const;
    // True once after the window needs a fresh picture while no frames run.
    bool takeRedraw();
    // True once after each return from the background.
    bool takeReturn();

    // Once a frame, before the game's frame: a held aim turns the cannon, the focus ring
    // follows its button, and the pause screen's moment after a focus loss runs out.
    void tick(float dt);

    // The key actions, as the keys give them.
    void back();
    void pauseToggle();
    void wheel(eng::Vec2 windowPoint, float notches);
    // The same at a point of the scene (design units).
    void wheelAt(eng::Vec2 scenePoint, float notches);
    // `settle`: the frames go on for a moment, so a pause screen that the background
    // brings up is drawn before they stop (the window is still in sight).
    void goBackground(bool settle = false);
    void goForeground();
    void soundToggle();
    void volumeStep(int tenths);
    // Enter, Space on a focused button, the gamepad's A.
    void activate();
    void moveFocus(int step);
    const FocusRing& focus() const { return focus_; }
    // The aim the keys and the stick hold: -1 (full left) to 1 (full right).
    float heldAim() const;
    int gamepads() const { return static_cast<int>(pads_.size()); }

    // Degrees a second the cannon turns at a full stick or a held key.
    static constexpr float kAimSpeed = 90;
    // Seconds the pause screen fades in for after a focus loss (its restart button last).
    static constexpr float kSettleTime = 1.1f;

private:
    void handleKey(const SDL_KeyboardEvent& key);
    void handleKeyUp(const SDL_KeyboardEvent& key);
    void handleWindowEvent(const SDL_WindowEvent& ev);
    void handlePadButton(const SDL_ControllerButtonEvent& ev, bool down);
    void handlePadDevice(const SDL_ControllerDeviceEvent& ev, bool added);
    // A run is on the field: the arrows and the stick aim rather than move the focus.
    bool aiming() const;
    // The run's launch point in scene space, and whether a run is on the field.
    bool launchPoint(eng::Vec2& world, float& cannonAngle) const;
    void steer(float dt);
    void releaseAim();
    void endSettle();
    eng::Affine windowToScene() const;
    bool hostOverlayShown() const;

    Session& s_;
    eng::Engine& engine_;
    WindowPort& window_;
    MouseFinger finger_;
    std::unique_ptr<QuitPrompt> quitPrompt_;
    FocusRing focus_;
    std::vector<void*> pads_;  // SDL_GameController, opened as they come
    bool keyLeft_ = false, keyRight_ = false, padLeft_ = false, padRight_ = false;
    float stickX_ = 0;
    bool aimDown_ = false;  // the keys' and the stick's finger is on the field
    float aimAngle_ = 0;    // where that finger is, seen from the launch point
    float settle_ = 0;      // seconds of frames left before the background stops them
    bool quit_ = false;
    bool background_ = false;
    bool redraw_ = false;
    bool returned_ = false;
    bool focusLost_ = false;  // away only because the window lost the focus
};

}  // namespace host
