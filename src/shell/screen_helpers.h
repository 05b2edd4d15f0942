// Helpers every screen uses: colour parsing, the button hit test, one-shot clean-up,
// sounds and vibration.
#pragma once

#include <string>

#include "platform/engine.h"
#include "platform/label.h"
#include "platform/node.h"
#include "platform/sprite.h"

namespace screen {

// "191919" -> (0x19, 0x19, 0x19). Reads the first six characters as three two-digit hex
// numbers; anything unreadable gives 0 for that channel.
eng::Color3 hx(const std::string& text);

// Hit test of the node's unrotated box, all four comparisons strict. p is in the node's
// parent space. Rotation, visibility and opacity are not looked at.
bool check_button_click(const eng::Node& node, eng::Vec2 p);
inline bool check_label_click(const eng::Node& label, eng::Vec2 p) {
    return check_button_click(label, p);
}

// Stops every action of the node and removes it from its parent.
void sp_clean(eng::Node* node, int ignored = 0);

// Plays "sound/" + name once (pitch 1, pan 0, gain 1).
void delay_sound(eng::Engine& engine, const std::string& name);

// Vibrates 0.4 s unless "vibe" is -1.
void vibrate(eng::Engine& engine);

// The button sound of every screen: "sound/button.mp3".
void play_button_sound(eng::Engine& engine);

}  // namespace screen
