// The result panel of a challenge: it waits below the screen, and at the end it rises
// with the heading, the result, the goal and the reward (or the tick of a challenge
// already finished), a button and, after a moment, the close mark. A lost panel offers a
// retry through a touch area under its button.
// A plain part of the game layer; its nodes hang under the layer.
#pragma once

#include <memory>

#include "challenge/cha_setup.h"
#include "platform/label.h"
#include "platform/sprite.h"

class ResultPanel {
public:
    ResultPanel(eng::Engine& engine, eng::Node& layer, const ChallengeSetup& setup);

    void build();
    // The panel rises.
    void rise();
    // The button and the close mark appear a second later (after show_won or show_lost).
    void reveal();
    // A win: the tier reached (a finished challenge shows the tick and pays nothing).
    void show_won(int tier);
    void show_lost();
    // Where the reward star sits, in the layer's space.
    eng::Vec2 reward_star_point() const;

    // --- what others read -------------------------------------------------------------
    // The panel takes touches once its close mark has appeared.
    bool takes_touches() const { return close_mark_->opacity() == 255; }
    // A touch at layer point p asks for a retry (the lost panel's area).
    bool asks_retry(eng::Vec2 p) const;
    eng::Sprite* close_mark() const { return close_mark_.get(); }
    eng::Sprite* retry_area() const { return retry_area_.get(); }
    eng::Sprite* panel() const { return panel_.get(); }
    eng::Sprite* tick() const { return tick_.get(); }
    eng::Label* result_label() const { return result_label_.get(); }
    eng::Label* tier_label() const { return tier_label_.get(); }
    eng::Label* reward_label() const { return reward_label_.get(); }
    eng::Label* button_label() const { return button_label_.get(); }

private:
    eng::Engine& engine_;
    eng::Node& layer_;
    const ChallengeSetup& setup_;
    std::shared_ptr<eng::Sprite> panel_, close_mark_, reward_star_, tick_, panel_button_,
        retry_area_;
    std::shared_ptr<eng::Label> heading_label_, tier_label_, result_label_, panel_goal_,
        reward_caption_, reward_label_, button_label_;
};
