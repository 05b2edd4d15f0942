// What the challenge game shows around the field: the fade cover and background, the top
// bar (the countdown or the break counter, the star balance, the back button), the paused
// and resume texts, the goal under the field, and the ball count by the cannon.
// A plain part of the game layer; its nodes hang under the layer.
#pragma once

#include <memory>
#include <string>

#include "challenge/cha_setup.h"
#include "platform/label.h"
#include "platform/sprite.h"

class ChallengeHud {
public:
    ChallengeHud(eng::Engine& engine, eng::Node& layer, const ChallengeSetup& setup);

    // The cover, background, top bar, paused texts and goal, in that order; the balance
    // shows `stars`.
    void build(int stars);
    // The ball count beside the cannon (after the cannon is built).
    void build_ball_count();

    void show_ball_count(int n);
    // The top centre: the countdown or the counter takes it, and the balance moves aside.
    void show_counter(const std::string& text);
    void set_counter(const std::string& text) { status_label_->setString(text); }
    // Play begins: the back button shows, the balance moves to the top bar, the goal goes.
    void start_play();
    void show_paused();
    void hide_paused();
    // The game is decided: the field dims under the result panel.
    void dim_for_result();
    // The balance with `reward` added to the stored one, written and flushed.
    void pay(int reward);

    // --- what others read -------------------------------------------------------------
    int star_balance() const { return star_balance_; }
    eng::Sprite* back_button() const { return back_button_.get(); }
    eng::Label* status_label() const { return status_label_.get(); }
    eng::Label* star_label() const { return star_label_.get(); }
    eng::Label* ball_count_label() const { return ball_count_label_.get(); }
    eng::Label* goal_label() const { return goal_label_.get(); }
    eng::Label* paused_label() const { return paused_label_.get(); }
    eng::Label* resume_label() const { return resume_label_.get(); }
    eng::Sprite* fade_cover() const { return fade_cover_.get(); }
    eng::Sprite* star_icon() const { return star_icon_.get(); }

private:
    void place_star_group(bool inPlay);

    eng::Engine& engine_;
    eng::Node& layer_;
    const ChallengeSetup& setup_;
    int star_balance_ = 0;
    std::shared_ptr<eng::Sprite> fade_cover_, background_, back_button_, star_icon_, ball_icon_,
        goal_plate_;
    std::shared_ptr<eng::Label> status_label_, star_label_, ball_count_label_, goal_label_,
        paused_label_, resume_label_;
};
