/*
 * Turns SDL mouse events into the engine's single touch, with down_ pairing each begin with one
 * end or cancel. Events other than button and motion return false and are left to the caller.
 */
#include "input.h"

#include "platform/touch.h"

namespace host {

// Points become pixels first, because designToPixels works in pixels: at 2 pixels per point, (100,
// 50) is pixel (200, 100).
eng::Affine windowToDesign(const eng::Director& d, eng::Size windowPixels, float pixelsPerPoint) {
    eng::Affine pointsToPixels{pixelsPerPoint, 0, 0, pixelsPerPoint, 0, 0};
    return d.designToPixels(windowPixels.width, windowPixels.height).inverse() * pointsToPixels;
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

// Clearing down_ makes the later button release a no-op, so no end follows the cancel.
void MouseFinger::cancel(eng::Engine& engine) {
    if (down_) engine.touch().touchCancelled();
    down_ = false;
}

}  // namespace host
