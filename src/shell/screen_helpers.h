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

// Vibrates 0.4 s when "vibe" is 0 or more (-1 is off).
void vibrate(eng::Engine& engine);

// Building blocks of screen layouts: a picture or label already placed, and the centre of a
// node's own box (where centred children go).
std::shared_ptr<eng::Sprite> frame(eng::Engine& engine, const std::string& name, eng::Vec2 at,
                                   float scale = 1);
std::shared_ptr<eng::Sprite> image(eng::Engine& engine, const std::string& file, eng::Vec2 at,
                                   float scale = 1);
std::shared_ptr<eng::Label> label(eng::Engine& engine, const std::string& text,
                                  const std::string& font, float size, eng::Vec2 at,
                                  eng::Size box = {});
eng::Vec2 middle_of(const eng::Node& node);

// The text under key in the engine's language ("" when the file lacks it).
std::string text_of(eng::Engine& engine, const char* key);
inline std::string text_of(eng::Engine& engine, const std::string& key) {
    return text_of(engine, key.c_str());
}

// The "new" badge: a pill with the language's word for it ("lb_new") written across, which
// fades with the pill.
std::shared_ptr<eng::Sprite> new_badge(eng::Engine& engine, eng::Vec2 at, float scale = 1);

// A star balance where room is short (beside a score): in full up to 99999, then in
// thousands and millions, rounded down, at most five characters ("123k", "1.2m", "2147m").
std::string short_count(int n);

// The button sound of every screen: "sound/button.mp3".
void play_button_sound(eng::Engine& engine);

// A transient message ("lb_loading_video", "lb_not_enough_stars"): a system-font label
// added to `parent` at `pos` (parent space) and z-order `z`, opacity 255; it stays 1 s,
// fades to 0 in 0.2 s and removes itself with sp_clean. The parent owns the label.
std::shared_ptr<eng::Label> show_message(eng::Node& parent, const std::string& text,
                                         const std::string& font, float size, eng::Vec2 pos, int z,
                                         eng::Color3 color = eng::Color3::white());

// The one transient message a screen shows at a time: show() removes the message still on
// screen, if any, and puts the new one (as show_message) in its place.
class MessageSlot {
public:
    std::shared_ptr<eng::Label> show(eng::Node& parent, const std::string& text,
                                     const std::string& font, float size, eng::Vec2 pos, int z,
                                     eng::Color3 color = eng::Color3::white());

private:
    std::weak_ptr<eng::Label> current_;
};

}  // namespace screen
