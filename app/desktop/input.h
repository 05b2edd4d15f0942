// Window input: the mouse as the one finger, from window pixels to the design units of
// the scene.
#pragma once

#include <SDL_events.h>

#include "platform/director.h"
#include "platform/engine.h"

namespace host {

// Window points (SDL's mouse coordinates: origin top-left, y down) to scene points
// (design units, origin bottom-left) for a window of windowPixels drawn the way the
// engine draws it: the frame scaled uniformly into the window, centred. pixelsPerPoint is
// 1 unless the window is high-density.
eng::Affine windowToDesign(const eng::Director& d, eng::Size windowPixels,
                           float pixelsPerPoint = 1);
// The window point lies on the frame the game draws, not on the bars beside or above it.
bool onFrame(const eng::Director& d, eng::Size windowPixels, float pixelsPerPoint,
             eng::Vec2 windowPoint);

// The left mouse button is the finger: press, drag and release become a touch's begin,
// moves and end. Other buttons, and motion with no button down, are no touch.
class MouseFinger {
public:
    // Feeds one event, its points mapped by `toScene` (see windowToDesign). True when the
    // event was a mouse event.
    bool handle(const SDL_Event& ev, eng::Engine& engine, const eng::Affine& toScene);
    // The finger leaves with no end (the app went to the background).
    void cancel(eng::Engine& engine);
    bool down() const { return down_; }

private:
    bool down_ = false;
};

}  // namespace host
