/*
 * Turns mouse events into the begin, moves and end of one touch in the engine. The caller builds
 * the window-to-scene transform with windowToDesign and hands it to MouseFinger::handle along with
 * each event; down_ carries the press from one event to the next.
 */
#include "input.h"

#include <algorithm>

#include "platform/touch.h"

namespace host {

eng::Affine windowToDesign(const eng::Director& d, eng::Size windowPixels, float pixelsPerPoint) {
    eng::Affine pointsToPixels{pixelsPerPoint, 0, 0, pixelsPerPoint, 0, 0};
    // Applied right to left: the point becomes pixels first, then design units.
    return d.designToPixels(windowPixels.width, windowPixels.height).inverse() * pointsToPixels;
}

bool onFrame(const eng::Director& d, eng::Size windowPixels, float pixelsPerPoint,
             eng::Vec2 windowPoint) {
    // As the engine draws it: the frame scaled whole into the window, centred.
    eng::Size frame = d.frameSize();
    // With no frame size there are no bars, and the divisions below would be by zero.
    if (frame.width <= 0 || frame.height <= 0) return true;
    // A 1080x1920 frame in a 1000x1000 window: k is about 0.521, w 562.5 and left 218.75, so x
    // counts from 218.75 up to 781.25.
    float k = std::min(windowPixels.width / frame.width, windowPixels.height / frame.height);
    float w = frame.width * k, h = frame.height * k;
    float left = (windowPixels.width - w) / 2, top = (windowPixels.height - h) / 2;
    float x = windowPoint.x * pixelsPerPoint, y = windowPoint.y * pixelsPerPoint;
    return x >= left && x < left + w && y >= top && y < top + h;
}

bool MouseFinger::handle(const SDL_Event& ev, eng::Engine& engine, const eng::Affine& toScene) {
    auto at = [&](int x, int y) {
        return toScene.apply({static_cast<float>(x), static_cast<float>(y)});
    };
    switch (ev.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.button != SDL_BUTTON_LEFT || down_) return true;
            down_ = true;
            engine.touch().touchBegan(at(ev.button.x, ev.button.y));
            return true;
        case SDL_MOUSEMOTION:
            if (down_) engine.touch().touchMoved(at(ev.motion.x, ev.motion.y));
            return true;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button != SDL_BUTTON_LEFT || !down_) return true;
            down_ = false;
            engine.touch().touchEnded(at(ev.button.x, ev.button.y));
            return true;
        default:
            return false;
    }
}

void MouseFinger::cancel(eng::Engine& engine) {
    // Clearing down_ makes the later button release send no touchEnded.
    if (down_) engine.touch().touchCancelled();
    down_ = false;
}

}  // namespace host
