// The daily rewards calendar: seven days of stars, one claim per local calendar day. A
// missed day, or a new day after the seventh claim, starts the run again at day 1.
//
// Opened by the home screen's gift button; added to the root scene at z-order 800 above
// the game layer, which stays. Touch priority 1 takes every touch while it is open. Days
// are local calendar dates of the engine's clock (shell/daily_calendar.h); a screen left
// open over midnight offers the new day's reward when the day begins.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "progression/daily_query.h"
#include "progression/press_tracker.h"

class DailyLayer : public eng::Layer, public query::Readable {
public:
    static constexpr int kDays = 7;
    static constexpr std::array<int, kDays> kRewards{50, 50, 100, 100, 150, 150, 300};

    static std::shared_ptr<DailyLayer> create(eng::Engine& engine);
    explicit DailyLayer(eng::Engine& engine);
    std::string className() const override { return "DailyLayer"; }
    // What the tests and the players read (progression/daily_query.h).
    const DailyQuery& query() const override { return *query_; }

    // "Reward in h:mm:ss " (in the language's words, "lb_reward_in") until the next local
    // midnight after `epoch`.
    static std::string countdownText(eng::Engine& engine, int64_t epoch);
    void next_daily_counter(float dt);
    void ask_for_permission() { input_lock_ = 0; }
    void close_layer();
    bool onBack() override;

    // For tests and tools.
    bool collectedToday() const { return collected_today_ != 0; }
    bool inputLocked() const { return input_lock_ != 0; }
    const std::string& pressed() const { return press_.name(); }
    eng::Sprite* closeButton() const { return close_button_.get(); }
    eng::Sprite* claimButton() const { return claim_button_.get(); }
    eng::Sprite* panel() const { return panel_.get(); }
    eng::Sprite* dayIcon(int day) const { return icons_[size_t(day - 1)].get(); }
    eng::Sprite* checkMark(int day) const { return checks_[size_t(day - 1)].get(); }
    eng::Label* countdown() const { return countdown_.get(); }
    eng::Sprite* ribbon() const { return ribbon_.get(); }
    eng::Label* comeBack() const { return come_back_.get(); }

private:
    bool init();
    void settle_run(int64_t now);
    void show_run();
    void show_claim_button();
    void build_elements();
    void build_day(int day);
    void build_claim_button();
    void on_began(const eng::Touch& t);
    void on_moved(const eng::Touch& t);
    void on_ended(const eng::Touch& t);
    void claim();

    eng::Engine& engine_;
    int listener_ = -1;
    float cx_ = 0, cy_ = 0;
    eng::Size visible_;
    progression::PressTracker press_;
    int input_lock_ = 0;
    int collected_today_ = 0;
    int64_t run_start_day_ = 0;
    int days_collected_ = 0;
    int64_t settled_day_ = 0;  // the local day the screen last settled the run for
    std::shared_ptr<eng::Sprite> panel_, close_button_, claim_button_, ribbon_;
    std::array<std::shared_ptr<eng::Sprite>, kDays> icons_, checks_;
    std::shared_ptr<eng::Label> countdown_, come_back_, ribbon_text_;
    std::unique_ptr<DailyQuery> query_;
};
