// The window's event handler: every SDL event of the desktop window goes through
// HostEvents::handle, so a test that feeds it synthetic events exercises what a player's
// keys, mouse, wheel and window manager do.
//
//   Esc, the phone's back key   back: the top-most screen answers (a run pauses, a panel
//                               closes); on the home screen a prompt asks before quitting
//   P, Space                    pause a run, resume it
//   F11, Alt+Enter              fullscreen on and off
//   Ctrl+Q, closing the window  quit
//   focus lost, minimised, the phone's background event
//                               the game goes to the background; it comes back when the
//                               window is focused or restored again
//   mouse                       the finger (left button); the wheel scrolls the list under it
#pragma once

#include <SDL_events.h>

#include <memory>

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
    bool inBackground() const { return background_; }
    // The quit prompt, while it is up.
    QuitPrompt* quitPrompt() const;
    // True once after the window needs a fresh picture while no frames run.
    bool takeRedraw();
    // True once after each return from the background.
    bool takeReturn();

    // The key actions, as the keys give them.
    void back();
    void pauseToggle();
    void wheel(eng::Vec2 windowPoint, float notches);
    // The same at a point of the scene (design units).
    void wheelAt(eng::Vec2 scenePoint, float notches);
    void goBackground();
    void goForeground();

private:
    void handleKey(const SDL_KeyboardEvent& key);
    void handleWindowEvent(const SDL_WindowEvent& ev);
    eng::Affine windowToScene() const;
    bool hostOverlayShown() const;

    Session& s_;
    eng::Engine& engine_;
    WindowPort& window_;
    MouseFinger finger_;
    std::unique_ptr<QuitPrompt> quitPrompt_;
    bool quit_ = false;
    bool background_ = false;
    bool redraw_ = false;
    bool returned_ = false;
    bool focusLost_ = false;  // away only because the window lost the focus
};

}  // namespace host
