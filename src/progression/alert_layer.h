// The rating prompt: mode 2 asks whether the player likes the game; a yes opens mode 3,
// which asks for a store rating and pays 100 stars for it. Added at z-order 900 above the
// upgrade screen; touch priority 1 takes every touch while it is open.
#pragma once

#include <memory>
#include <string>

#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "progression/alert_query.h"
#include "progression/press_tracker.h"

class AlertLayer : public eng::Layer, public query::Readable {
public:
    static constexpr int kLikeQuestion = 2;
    static constexpr int kRatingRequest = 3;
    static constexpr int kRatingReward = 100;

    static std::shared_ptr<AlertLayer> create(eng::Engine& engine, int mode);
    AlertLayer(eng::Engine& engine, int mode);
    std::string className() const override { return "AlertLayer"; }
    // What the tests and the players read (progression/alert_query.h).
    const AlertQuery& query() const override { return *query_; }

    int mode() const { return mode_; }
    const std::string& pressed() const { return press_.name(); }
    eng::Sprite* nowButton() const { return now_button_.get(); }
    eng::Sprite* laterButton() const { return later_button_.get(); }
    eng::Label* title() const { return title_.get(); }

private:
    bool init();
    void on_began(const eng::Touch& t);
    void on_moved(const eng::Touch& t);
    void on_ended(const eng::Touch& t);
    void answer_now();
    void answer_later();
    void close();
    bool onBack() override;

    eng::Engine& engine_;
    int mode_;
    int listener_ = -1;
    float cx_ = 0, cy_ = 0;
    progression::PressTracker press_;
    std::shared_ptr<eng::Sprite> now_button_, later_button_, top_panel_;
    std::shared_ptr<eng::Label> title_, description_;
    std::unique_ptr<AlertQuery> query_;
};
