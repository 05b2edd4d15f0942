// Press tracking, as the progression screens do it: the control a touch begins on is
// remembered by name and tinted; a touch that moves off it forgets it and gives the control
// back its resting colour; when the touch ends the screen acts on the name it is handed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/layer.h"
#include "platform/sprite.h"
#include "platform/touch.h"
#include "platform/types.h"

namespace progression {

// Tint of a control while a touch rests on it.
inline constexpr const char* kPressedTint = "aaaaaa";

// How a pressed control looks, and how it returns to rest when the touch moves off it.
struct PressTint {
    eng::Color3 pressed;
    eng::Color3 resting;
    float fade = 0;  // seconds of the tint back to rest; 0 sets the colour at once
};

class PressTracker {
public:
    // A touch began on `control`: remember `name` and colour the control tint.pressed.
    void press(const std::string& name, const std::shared_ptr<eng::Sprite>& control,
               const PressTint& tint);
    // A name to act on with no control to follow (a tap outside a panel): moving the
    // touch does not forget it.
    void mark(const std::string& name);
    // The touch moved to p, in the pressed control's parent space (the screen's own space
    // for controls placed on the screen).
    void moved(eng::Vec2 p);
    // The touch ended: the remembered name ("" when nothing is pressed), now forgotten.
    std::string release();
    void clear();

    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::weak_ptr<eng::Sprite> control_;
    PressTint tint_{};
};

// The handlers a screen gives its touch listener.
struct ScreenTouches {
    std::function<void(const eng::Touch&)> began, moved, ended;
};

// Registers the screen's listener: one touch, swallowing, fixed `priority`; every beginning
// touch is taken. The screen is kept alive while its began and ended handlers run, since
// either may hand the screen over and remove it; a cancelled touch forgets the press.
// Returns the listener id for removeTouchListener.
int listenForTouches(eng::Layer& screen, int priority, PressTracker& press, ScreenTouches touches);

}  // namespace progression
