// Window input: the mouse as the one finger, from window pixels to the design units of
// the scene.
#pragma once

#include <SDL_events.h>

#include "platform/director.h"
#include "platform/engine.h"

namespace host {

// A point in window pixels (origin top-left, y down) as a point of the scene (design
// units, origin bottom-left), through the director's geometry: the window's pixel size is
// kept equal to the frame, so the mapping drawing uses applies as it is.
eng::Vec2 windowToDesign(const eng::Director& d, float px, float py);

// The left mouse button is the finger: press, drag and release become a touch's begin,
// moves and end. Other buttons, and motion with no button down, are no touch.
class MouseFinger {
public:
    // Feeds one event; pixelsPerPoint converts SDL's window points to pixels (1 unless
    // the window is high-density). True when the event was a mouse event.
    bool handle(const SDL_Event& ev, eng::Engine& engine, float pixelsPerPointX = 1,
                float pixelsPerPointY = 1);
    // The finger leaves with no end (the app went to the background).
    void cancel(eng::Engine& engine);
    bool down() const { return down_; }

private:
    bool down_ = false;
};

}  // namespace host
