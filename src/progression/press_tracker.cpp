/*
 * Remembers what a touch began on, by name and, for a tinted control, by weak pointer, so that the
 * screen can act on release. press or mark sets the name, moved drops it when the touch slides off
 * the control, and release hands it over once. listenForTouches wires a screen's handlers to its
 * listener and clears the press on cancel.
 */
#include "progression/press_tracker.h"

#include "platform/action.h"
#include "shell/screen_helpers.h"

namespace progression {

void PressTracker::press(const std::string& name, const std::shared_ptr<eng::Sprite>& control,
                         const PressTint& tint) {
    name_ = name;
    control_ = control;
    tint_ = tint;
    control->setColor(tint.pressed);
}

void PressTracker::mark(const std::string& name) {
    name_ = name;
    control_.reset();
}

void PressTracker::moved(eng::Vec2 p) {
    // Null after mark(), or once the sprite is gone; either way there is nothing to follow.
    auto control = control_.lock();
    if (name_.empty() || !control || screen::check_button_click(*control, p)) return;
    // clear() leaves tint_ as it is, so the resting colour can still be read below.
    clear();
    if (tint_.fade > 0)
        control->runAction(eng::act::tintTo(tint_.fade, tint_.resting));
    else
        control->setColor(tint_.resting);
}

std::string PressTracker::release() {
    std::string was = name_;
    clear();
    return was;
}

void PressTracker::clear() {
    name_.clear();
    control_.reset();
}

int listenForTouches(eng::Layer& screen, int priority, PressTracker& press, ScreenTouches touches) {
    eng::TouchHandlers h;
    h.began = [&screen, began = std::move(touches.began)](const eng::Touch& t) {
        auto keep = screen.ptr();
        began(t);
        return true;
    };
    h.moved = std::move(touches.moved);
    h.ended = [&screen, ended = std::move(touches.ended)](const eng::Touch& t) {
        auto keep = screen.ptr();
        ended(t);
    };
    h.cancelled = [&press](const eng::Touch&) { press.clear(); };
    return screen.addTouchListener(priority, h);
}

}  // namespace progression
