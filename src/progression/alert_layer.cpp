/*
 * Shows a two-button prompt whose pictures and texts depend on the mode given at creation. Touches
 * go through a shared press tracker: the touch that begins on a button stores that button's name,
 * and the release hands the name back to pick the matching answer. Both answers write to the
 * profile store where needed and finish by taking the layer off its parent. Agreeing to the
 * question first puts a second instance, in rating mode, on that same parent.
 */
#include "progression/alert_layer.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/action.h"
#include "progression/ui.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using progression::put;
using screen::text_of;

namespace {
constexpr progression::PressTint kTint{{228, 228, 228}, eng::Color3::white(), 0.1f};
}

AlertLayer::AlertLayer(eng::Engine& engine, int mode)
    : eng::Layer(engine), engine_(engine), mode_(mode), query_(make_alert_query(*this)) {}

// Building is split in two because init needs an object that a shared_ptr already owns, which a
// constructor cannot offer.
std::shared_ptr<AlertLayer> AlertLayer::create(eng::Engine& engine, int mode) {
    auto layer = std::make_shared<AlertLayer>(engine, mode);
    if (!layer->init()) return nullptr;
    return layer;
}

bool AlertLayer::init() {
    // The handlers capture this, so the id is kept for close() to unregister them.
    listener_ = progression::listenForTouches(
        *this, 1, press_,
        {[this](const eng::Touch& t) { on_began(t); }, [this](const eng::Touch& t) { on_moved(t); },
         [this](const eng::Touch& t) { on_ended(t); }});
    eng::Vec2 c = visibleCenter();
    cx_ = c.x;
    cy_ = c.y;

    // Any mode other than kLikeQuestion gets the rating pictures and texts.
    bool like = mode_ == kLikeQuestion;
    auto backdrop = screen::image(engine_, "alert_view_back.png", {cx_, cy_}, 200);
    backdrop->setOpacity(96);
    addChild(backdrop, -100);
    top_panel_ = screen::image(engine_, "alert_view_top.png", {cx_, cy_ + 30});
    addChild(top_panel_, 3000);
    now_button_ = screen::image(engine_, like ? "alert_view_ok.png" : "alert_view_review.png",
                                {cx_ + 32, cy_ - 30});
    addChild(now_button_, 3000);
    later_button_ = screen::image(engine_, like ? "alert_view_no.png" : "alert_view_later.png",
                                  {cx_ - 32, cy_ - 30});
    addChild(later_button_, 3000);

    title_ = eng::Label::create(engine_, text_of(engine(), like ? "lb_like_game" : "lb_rate_game"),
                                "Arial", 10, {100, 40}, eng::HAlign::Center, eng::VAlign::Center);
    title_->setColor(eng::Color3::black());
    put(*this, title_, {cx_, cy_ + 50}, 3100);
    description_ = eng::Label::create(
        engine_, text_of(engine(), like ? "lb_like_game_desc" : "lb_rate_game_desc"), "Arial", 7,
        {110, 90}, eng::HAlign::Center, eng::VAlign::Center);
    description_->setColor(eng::Color3::black());
    put(*this, description_, {cx_, cy_ + 20}, 3100);
    return true;
}

void AlertLayer::on_began(const eng::Touch& t) {
    eng::Vec2 p = progression::localPoint(*this, t);
    // A button at opacity 189 or lower ignores the touch.
    if (screen::check_button_click(*now_button_, p) && now_button_->opacity() > 189) {
        press_.press("popup_now", now_button_, kTint);
    } else if (screen::check_button_click(*later_button_, p) && later_button_->opacity() > 189) {
        press_.press("popup_later", later_button_, kTint);
    }
}

void AlertLayer::on_moved(const eng::Touch& t) {
    press_.moved(progression::localPoint(*this, t));
}

void AlertLayer::on_ended(const eng::Touch&) {
    // Sliding off the button has already emptied the name, so such a release answers nothing.
    std::string was = press_.release();
    if (was == "popup_now")
        answer_now();
    else if (was == "popup_later")
        answer_later();
}

void AlertLayer::answer_now() {
    auto& store = engine_.store();
    if (mode_ == kLikeQuestion) {
        // The next prompt must be added before close() below, which detaches this layer from the
        // parent.
        if (parent()) {
            if (auto next = AlertLayer::create(engine_, kRatingRequest))
                parent()->addChild(next, 900);
        }
    } else {
        // The sum is made in 64 bits and capped: a balance of INT_MAX - 40 plus 100 stays at
        // INT_MAX instead of overflowing.
        store.setInt(profile::kStar,
                     static_cast<int>(std::min<int64_t>(
                         INT_MAX, int64_t{store.getInt(profile::kStar)} + kRatingReward)));
        store.setInt(profile::kReviewed, 2);
        store.flush();
        // No value opens the built-in link, an empty string opens nothing, and other text is
        // opened as the link.
        const std::optional<std::string>& page = engine_.device().storePageLink();
        if (!page)
            engine_.device().openLink(progression::kStoreLink);
        else if (!page->empty())
            engine_.device().openLink(*page);
    }
    close();
}

void AlertLayer::answer_later() {
    // Declining the question ends the prompt for good; it reaches the disk with the next
    // flush of the profile. Putting off the rating changes nothing.
    if (mode_ == kLikeQuestion) engine_.store().setInt(profile::kReviewed, 2);
    close();
}

// Back dismisses the prompt without answering it: nothing is written.
bool AlertLayer::onBack() {
    // Removal may drop the last owner, so this reference keeps the layer alive until the return.
    auto self = ptr();
    close();
    return true;
}

void AlertLayer::close() {
    removeTouchListener(listener_);
    removeFromParent();
}
