// The home screen of the endless game: the title, the best score, the buttons to the other
// screens (upgrade, customize, challenges, daily gift), the settings panel (sound,
// vibration, leaderboard), the hint that shows how to aim, and the announcements of balls
// and themes the player has unlocked, one panel per touch. A plain part of the game
// layer: it handles the taps that stay on it and tells the layer of the others.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "endless/run_setup.h"
#include "platform/label.h"
#include "platform/sprite.h"
#include "shell/screen_query.h"

class HomeScreen {
public:
    // What a tap on the home screen asks of the layer.
    enum class Tap {
        Taken,       // the home screen handled it (settings, sound, an announcement, ...)
        Gift,        // the daily rewards
        Upgrade,     // the upgrade screen
        Multiplier,  // the double-star video
        Customize,   // the store
        Challenge,   // the challenge selection
        Field,       // the field: the run starts
    };

    HomeScreen(eng::Engine& engine, eng::Node& layer, const RunSetup& setup);

    void build();
    // `multiplierHit`: the tap is on the HUD's double-star button.
    Tap tap(eng::Vec2 p, bool multiplierHit);
    // The back key: closes an open settings panel; false when none is open.
    bool close_settings();
    // The sound switch flipped, as its tap does: the setting saved, the volume, the picture.
    void toggle_sound();
    // The gift button stops wobbling (the calendar opened).
    void calm_gift();
    // The run starts: the home screen fades out.
    void fade_out();

    // The next announcement of an unlocked ball or theme, if any.
    void announce_unlocks();
    bool announcing() const { return pop_up_ == 1; }

    // Controls for the query: "pop_up", "customize", "gift", "challenge".
    query::Control control(std::string_view name) const;
    // The nodes, for tests.
    const eng::NodePtr& pop_up_panel() const { return pop_up_panel_; }
    const std::shared_ptr<eng::Sprite>& settings_button() const { return settings_button_; }
    const std::shared_ptr<eng::Sprite>& sound_button() const { return sound_button_; }
    const std::shared_ptr<eng::Sprite>& vibe_button() const { return vibe_button_; }
    const std::shared_ptr<eng::Sprite>& upgrade_button() const { return upgrade_button_; }
    const std::shared_ptr<eng::Sprite>& customize_button() const { return customize_button_; }
    const std::shared_ptr<eng::Sprite>& challenge_button() const { return challenge_button_; }
    const std::shared_ptr<eng::Sprite>& gift_button() const { return gift_button_; }
    const std::shared_ptr<eng::Sprite>& new_badge() const { return new_badge_; }
    const std::shared_ptr<eng::Sprite>& title() const { return title_; }

private:
    void toggle_settings(bool open);
    void dismiss_announcement();
    void setup_hint_panel(const std::string& picture, const std::string& description, int goal,
                          int kind, const std::array<eng::Color3, 5>& colors);

    eng::Engine& engine_;
    eng::Node& layer_;
    const RunSetup& setup_;
    int pop_up_ = 0;
    eng::NodePtr pop_up_panel_;
    std::shared_ptr<eng::Sprite> settings_button_, sound_button_, vibe_button_, leader_button_,
        help_arc_, help_hand_, best_badge_, gift_button_, upgrade_button_, customize_button_,
        new_badge_, challenge_button_, info_badge_, title_;
    std::shared_ptr<eng::Label> best_label_;
};
