// The upgrade screen: sells the "balls", "speed" and "power" levels for stars and pays
// stars for a rewarded video.
//
// Mode 0: full screen from the home screen (the game layer was removed). Mode 1 or a run's
// stars n >= 21: an overlay above the game layer that just ended; the video pays n stars
// (20 in modes 0 and 1). Added to the root scene at z-order 800; touch priority 4.
// It rebuilds itself after every purchase and whenever the star balance grows, and leaves
// by building a fresh game layer (tag 1, z-order 100).
//
// The profile's fourth level, "boost_time", is not offered: no rule of play reads it, so
// selling it would take the player's stars for nothing.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "progression/press_tracker.h"
#include "progression/upgrade_query.h"
#include "shell/screen_helpers.h"

class UpgradeLayer : public eng::Layer, public query::Readable {
public:
    // Price marker of a level that can no longer be bought.
    static constexpr int kMaxed = 100000;
    enum Upgrade { kBalls = 0, kSpeed = 1, kPower = 2 };

    static std::shared_ptr<UpgradeLayer> create(eng::Engine& engine, int mode);
    UpgradeLayer(eng::Engine& engine, int mode);
    std::string className() const override { return "UpgradeLayer"; }
    // What the tests and the players read (progression/upgrade_query.h).
    const UpgradeQuery& query() const override { return *query_; }

    // Price in stars of the next step from level L, or kMaxed.
    static int price(Upgrade u, int level);
    // Stars a video pays in this mode.
    int videoReward() const { return mode_ < 2 ? 20 : mode_; }

    void update_star_count(float dt);

    // For tests and tools.
    int mode() const { return mode_; }
    int cost(Upgrade u) const { return costs_[u]; }
    const std::string& pressed() const { return press_.name(); }
    eng::Sprite* upgradeButton(Upgrade u) const { return buttons_[u].get(); }
    eng::Label* priceLabel(Upgrade u) const { return prices_[u].get(); }
    eng::Label* levelLabel(Upgrade u) const { return levels_[u].get(); }
    eng::Sprite* closeButton() const { return close_button_.get(); }
    eng::Sprite* videoButton() const { return video_button_.get(); }
    eng::Label* videoAmount() const { return video_amount_.get(); }
    eng::Sprite* picture() const { return picture_.get(); }
    eng::Label* starLabel() const { return star_label_.get(); }

private:
    bool init();
    void add_full_screen_dressing();
    void add_video_button();
    void add_counters();
    void add_upgrade_button(Upgrade u, float x);

    void on_began(const eng::Touch& t);
    void on_moved(const eng::Touch& t);
    void on_ended(const eng::Touch& t);
    void video_for_stars();
    void buy(Upgrade u);
    void leave();
    bool onBack() override;
    void rebuild(int mode);

    eng::Engine& engine_;
    int mode_;
    int listener_ = -1;
    float cx_ = 0, cy_ = 0;
    float tall_ = 0;  // how much taller than 16:9 the field is, on each side
    int stars_ = 0;
    std::array<int, 3> costs_{};
    progression::PressTracker press_;
    screen::MessageSlot message_;  // the transient message on screen, if any
    std::shared_ptr<eng::Sprite> close_button_, video_button_, picture_, star_icon_;
    std::shared_ptr<eng::Label> video_amount_, star_label_;
    std::array<std::shared_ptr<eng::Sprite>, 3> buttons_;
    std::array<std::shared_ptr<eng::Label>, 3> prices_, levels_;
    std::unique_ptr<UpgradeQuery> query_;
};
