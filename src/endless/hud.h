// The endless game's HUD: the dimmer over the field, the score, the star balance and the
// double-star bonus, the pause and restart buttons, the help and paused labels, the ball
// count under the cannon, and the rating of a finished run. A plain part of the game
// layer: its nodes hang under the layer, built in the order the screen is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "endless/run_setup.h"
#include "platform/label.h"
#include "platform/sprite.h"

// The message that rates a finished run (first match wins).
struct RunRating {
    const char* key;      // language key, or nullptr for the literal below
    const char* literal;  // text when there is no key
    int fontSize;
    int bursts;  // congratulation bursts: -1 for ever, else how many
    bool winSound;
};
RunRating rate_run(int score, int best, int power);

class Hud {
public:
    // The double-star controls, offsets from the visible centre: the button waits and the
    // timer shows just below the ceiling (cy + 130), the timer parks under it; in a run the
    // timer moves to the floor beside the cannon, and the balance keeps left of the score.
    static constexpr float kMultiplierButtonY = 116, kTimerParkY = 144;
    // in a run: on the floor cover, left of the cannon, drawn over the cover
    static constexpr float kTimerRunX = -52, kTimerRunY = -138;
    static constexpr int kTimerRunZ = 102;
    static constexpr float kRunStarWidth = 32;
    static constexpr float kScoreGap = 6;
    static constexpr float kRunStarX =
        -68;  // the balance's left edge in a run  // least room between the balance and the score
    static constexpr float kHintWidth = 160;  // hints across the field

    Hud(eng::Engine& engine, eng::Node& layer, const RunSetup& setup);

    // The screen is built in three steps around the other parts' nodes: the dimmer first
    // of all, the labels and buttons after the home screen's, the ball count after the
    // continue offer's.
    void build_dimmer();
    void build();
    void build_ball_count();

    // --- taps -------------------------------------------------------------------------
    bool pause_hit(eng::Vec2 p) const;
    bool restart_hit(eng::Vec2 p) const;
    bool multiplier_hit(eng::Vec2 p) const;
    bool help_shown() const;  // the help label takes a tap once it is fully shown

    // --- what the run's states show ---------------------------------------------------
    void show_for_run();     // the run starts: score, pause, the balance beside the score
    void show_paused();      // the pause screen
    void show_offer_help();  // the continue offer's skip help, after a second
    void show_help_later();  // the help label again after a second (a video is starting)
    void show_playing();     // back in play
    void dim(float duration, uint8_t opacity);
    // The run is over: the rating, its bursts and sound, and the help to go on.
    void show_game_over(int score, int best, int power);

    // --- counters ---------------------------------------------------------------------
    void show_score(int score);
    void show_ball_count(int count);
    // Stars flying from a world point to the balance (twice as many under the bonus).
    void award_stars(eng::Vec2 fromWorld, int count);
    // The timers: the balance as the profile has it (every 0.1 s), and the bonus's
    // countdown (every second). `home`: the home screen shows.
    void sync_stars(bool home);
    void tick_multiplier(bool home);

    int star_count() const { return star_count_; }
    int run_stars() const { return run_stars_; }
    int star_multiplier() const { return star_multiplier_; }

    // The nodes, for the query and tests.
    const std::shared_ptr<eng::Label>& help_label() const { return help_label_; }
    const std::shared_ptr<eng::Label>& score_label() const { return score_label_; }
    const std::shared_ptr<eng::Label>& star_label() const { return star_label_; }
    const std::shared_ptr<eng::Label>& paused_label() const { return paused_label_; }
    const std::shared_ptr<eng::Label>& ball_count_label() const { return ball_count_label_; }
    const std::shared_ptr<eng::Label>& multiplier_label() const { return multiplier_label_; }
    const std::shared_ptr<eng::Label>& rating_label() const { return rating_label_; }
    const std::shared_ptr<eng::Sprite>& dimmer() const { return dimmer_; }
    const std::shared_ptr<eng::Sprite>& pause_button() const { return pause_button_; }
    const std::shared_ptr<eng::Sprite>& restart_button() const { return restart_button_; }
    const std::shared_ptr<eng::Sprite>& star_icon() const { return star_icon_; }
    const std::shared_ptr<eng::Sprite>& multiplier_button() const { return multiplier_button_; }
    const std::shared_ptr<eng::Sprite>& multiplier_timer() const { return multiplier_timer_; }

    // One flying star arrives at the balance.
    void add_star();

private:
    void layout_star_group();

    eng::Engine& engine_;
    eng::Node& layer_;
    const RunSetup& setup_;
    int star_count_ = 0, run_stars_ = 0, star_multiplier_ = 1;
    bool in_run_ = false;  // the balance sits left of the score, abbreviated
    std::string balance_text() const;
    void fit_balance();
    std::shared_ptr<eng::Sprite> dimmer_, pause_button_, restart_button_, star_icon_,
        multiplier_button_, multiplier_timer_, ball_icon_;
    std::shared_ptr<eng::Label> score_label_, star_label_, help_label_, paused_label_,
        multiplier_label_, ball_count_label_, rating_label_;
};
