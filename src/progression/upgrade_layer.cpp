/*
 * Shows star prices and levels as they stood when the layer was built, and sells the next level of
 * each. A touch on a control is held as a name by the press tracker, and the release acts on that
 * name by buying or leaving; the video button alone acts on touch down. Prices and labels are not
 * refreshed in place: a purchase writes the store and replaces the whole layer, and a timer does
 * the same once the stored balance exceeds the copy in stars_.
 */
#include "progression/upgrade_layer.h"

#include <algorithm>

#include "platform/action.h"
#include "progression/alert_layer.h"
#include "progression/ui.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/profile_read.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::hx;
using screen::text_of;
namespace act = eng::act;

namespace {
// This table and the next two are indexed by the Upgrade enum, so their order must stay balls,
// speed, power.
const char* const kLevelKeys[3] = {profile::kBalls, profile::kSpeed, profile::kPower};
// A press is recorded under these names and on_ended compares the released name with them to find
// the upgrade to buy.
const char* const kPressNames[3] = {"img_balls", "img_speed", "img_power"};
constexpr float kColumnX[3] = {-42, 0, 42};
constexpr const char* kRed = "ff0c0c";

// Every control of the screen rests in red.
progression::PressTint pressTint() {
    return {hx(progression::kPressedTint), hx(kRed)};
}

// The upgrade picture speaks the language of the language file in use.
std::string pictureForLanguage(eng::Engine& engine) {
    auto* lang = LanguageManager::getInstance(engine);
    std::string file = LanguageManager::fileForLanguage(lang->get_language_type());
    // Cuts 5 characters from each end: "lang_en.json" has 12, so 2 are kept from index 5, giving
    // "en". The name must have at least 10 characters, or the unsigned length wraps around.
    std::string code = file.substr(5, file.size() - 5 - 5);  // "lang_" ... ".json"
    if (code == "ja") code = "jp";
    return "background_upgrade_" + code + ".png";
}
}  // namespace

// query_ is declared last in the class, so the other members are already constructed when the
// query receives this layer.
UpgradeLayer::UpgradeLayer(eng::Engine& engine, int mode)
    : eng::Layer(engine), engine_(engine), mode_(mode), query_(make_upgrade_query(*this)) {}

std::shared_ptr<UpgradeLayer> UpgradeLayer::create(eng::Engine& engine, int mode) {
    auto layer = std::make_shared<UpgradeLayer>(engine, mode);
    if (!layer->init()) return nullptr;
    return layer;
}

// Balls cost 10 at level 4 and 560 at level 59, and stop at 60; that formula is positive only from
// level 4 up. Speed costs 20 at level 1 and 180 at level 9, and stops at 10. Power is a flat 50
// with no last level.
int UpgradeLayer::price(Upgrade u, int level) {
    switch (u) {
        case kBalls:
            return level >= 60 ? kMaxed : 10 * (level - 3);
        case kSpeed:
            return level >= 10 ? kMaxed : 20 * level;
        case kPower:
            return 50;
    }
    return kMaxed;
}

bool UpgradeLayer::init() {
    listener_ = progression::listenForTouches(
        *this, 4, press_,
        {[this](const eng::Touch& t) { on_began(t); }, [this](const eng::Touch& t) { on_moved(t); },
         [this](const eng::Touch& t) { on_ended(t); }});
    engine_.resources().loadAtlas("anim.plist");
    Vec2 c = visibleCenter();
    cx_ = c.x;
    cy_ = c.y;
    // On a phone taller than 16:9 the bands, the title and the close button move out by as
    // much as the field outgrows 320 units on each side, as on the other full screens.
    tall_ = std::max(0.0f, engine_.director().visibleSize().height / 2 - 160);

    // Must be read before the counters and buttons are built: the balance label and the
    // affordability test both use this copy, and update_star_count later compares the store with
    // it.
    stars_ = engine_.store().getInt(profile::kStar);
    schedule(
        "update_star_count",
        [this](float dt) {
            // A rebuild takes this layer out of its parent, which may drop the last other
            // reference; this one lasts until the callback returns.
            auto keep = ptr();
            update_star_count(dt);
        },
        0.2f);

    close_button_ = screen::image(engine_, "b_close.png", {cx_ + 75, cy_ + 145 + tall_}, 0.5f);
    // Opacity doubles as the enabled flag: on_began and onBack accept the button only at exactly
    // 255. Mode 0 raises it below, while an overlay can be left by a tap outside the picture.
    close_button_->setOpacity(0);
    addChild(close_button_, 1000);
    if (mode_ == 0) {
        add_full_screen_dressing();
        close_button_->setOpacity(255);
    }
    add_video_button();
    add_counters();
    for (int u = 0; u < 3; ++u) add_upgrade_button(Upgrade(u), cx_ + kColumnX[u]);
    return true;
}

void UpgradeLayer::add_full_screen_dressing() {
    auto background = screen::frame(engine_, "square.png", {cx_, cy_}, 20);
    background->setColor(hx("191919"));
    addChild(background, 0);

    // With anchorY 0 a band extends upwards from y, with 1 downwards. The thin edge uses the same
    // anchorY inside the band, so it lies on the side facing the middle of the screen in both
    // cases.
    auto band = [&](float y, float anchorY, int tag) {
        auto b = screen::frame(engine_, "square.png", {cx_, y});
        b->setAnchor({0.5f, anchorY});
        b->setColor(hx("222222"));
        b->setTag(tag);
        b->setScale(10, 4);
        addChild(b, 199);
        auto edge = screen::frame(engine_, "square.png", {0, anchorY * b->contentSize().height});
        edge->setAnchor({0, anchorY});
        edge->setColor(hx("ffffff"));
        edge->setOpacity(48);
        edge->setScale(1, 0.02f);
        b->addChild(edge, 1);
    };
    band(cy_ + 105 + tall_, 0, 2);
    band(cy_ - 125 - tall_, 1, 3);

    if (LanguageManager::getInstance(engine())->is_english()) {
        auto title = screen::image(engine_, "txt_upgrade.png", {cx_, cy_ + 135 + tall_});
        title->setColor(hx("ffffff"));
        title->setScale(1, 1.1f);
        addChild(title, 1000);
    } else {
        auto title = screen::label(engine_, text_of(engine(), "lb_upgrade"), "HelveticaNeue-Bold",
                                   16, {cx_, cy_ + 135 + tall_});
        title->setColor(hx("ffffff"));
        addChild(title, 1000);
    }
}

void UpgradeLayer::add_video_button() {
    video_button_ = screen::image(engine_, mode_ < 2 ? "b_videostar.png" : "b_videostar2.png",
                                  {cx_ - 38, cy_ + 75}, 0.7f);
    addChild(video_button_, 1000);
    eng::Size bs = video_button_->contentSize();
    video_amount_ = screen::label(engine_, progression::num(mode_), "HelveticaNeue-Bold", 15,
                                  {bs.width / 2 - 14, bs.height / 2});
    video_amount_->setAnchor({0, 0.5f});
    video_amount_->setColor(hx("ffffff"));
    // The label is built in all modes and only hidden below 2, where the mode number is not an
    // amount of stars. From 2 up the number shown equals videoReward().
    video_amount_->setOpacity(mode_ < 2 ? 0 : 255);
    video_button_->addChild(video_amount_, 1);
    if (mode_ >= 2) {
        // The two factors multiply to 1 (1.05 x 0.952381), so the pulse returns to its starting
        // size and does not drift as it repeats.
        video_button_->runAction(act::repeatForever(
            act::sequence({act::scaleBy(0.2f, 1.05f), act::scaleBy(0.2f, 0.952381f)})));
    }
}

void UpgradeLayer::add_counters() {
    picture_ = screen::image(engine_, pictureForLanguage(engine_), {cx_, cy_ - 10});
    addChild(picture_, 1);

    star_label_ = screen::label(engine_, progression::num(stars_), "HelveticaNeue-Bold", 20,
                                {cx_ + 7, cy_ + 30});
    star_label_->setColor(hx("ffd300"));
    addChild(star_label_, 10);
    // Placed from the finished label's width, so a longer balance pushes the icon further left.
    star_icon_ = screen::frame(engine_, "star_color.png",
                               {cx_ - 5 - star_label_->contentSize().width / 2, cy_ + 30}, 0.6f);
    addChild(star_icon_, 10);

    auto& store = engine_.store();
    for (int u = 0; u < 3; ++u) {
        levels_[u] =
            screen::label(engine_, progression::num(profile::upgradeLevel(store, kLevelKeys[u])),
                          "HelveticaNeue-Bold", 10, {cx_ + kColumnX[u], cy_ - 25});
        levels_[u]->setColor(hx("ffffff"));
        addChild(levels_[u], 201);
    }
}

void UpgradeLayer::add_upgrade_button(Upgrade u, float x) {
    int cost = price(u, profile::upgradeLevel(engine_.store(), kLevelKeys[u]));
    costs_[u] = cost;
    // kMaxed is tested separately because a balance of 100000 stars or more would pass the
    // comparison alone. on_began repeats this test with costs_ and stars_, so the button's colour
    // and its response agree.
    bool buyable = cost != kMaxed && stars_ >= cost;

    auto button = screen::frame(engine_, "square.png", {x, cy_ - 55});
    button->setColor(hx(buyable ? kRed : "555555"));
    button->setScale(1, 0.8f);
    addChild(button, 100);
    buttons_[u] = button;
    eng::Size bs = button->contentSize();

    auto arrow = screen::frame(engine_, "arrow.png", {bs.width / 2, bs.height - 8});
    arrow->setRotation(-90);
    arrow->setColor(hx("ffffff"));
    arrow->setScale(0.5f, 0.8f);
    button->addChild(arrow, 1);

    // A maxed upgrade says so in the language's word, centred, with no star: it costs
    // nothing any more.
    const bool maxed = cost == kMaxed;
    std::string maxWord = text_of(engine(), "lb_max");
    if (maxWord.empty()) maxWord = "max";
    auto text =
        screen::label(engine_, maxed ? maxWord : progression::num(cost), "HelveticaNeue-Bold", 9,
                      {bs.width / 2 + (maxed ? 0 : 5), bs.height / 2 - 6});
    text->setColor(hx("ffffff"));
    text->setScale(1, 1.25f);
    text->setMaxWidth(bs.width - 4);
    button->addChild(text, 10);
    prices_[u] = text;
    if (maxed) return;

    // The price was shifted 5 units right to make room for this star. With a text 20 wide its left
    // edge is 5 left of the button's middle and the star's centre 11 left, so they stay 6 apart at
    // any width.
    auto star =
        screen::frame(engine_, "star_color.png",
                      {bs.width / 2 - 1 - text->contentSize().width / 2, bs.height / 2 - 6});
    star->setScale(0.35f, 0.4375f);
    button->addChild(star, 10);
}

void UpgradeLayer::update_star_count(float) {
    // Only growth counts; a purchase lowers the balance and rebuilds by itself.
    if (engine_.store().getInt(profile::kStar) <= stars_) return;
    unschedule("update_star_count");
    // Drops a run's offer once the balance has grown: mode 35 becomes 1, whose video pays 20,
    // while modes 0 and 1 stay as they are.
    rebuild(std::min(mode_, 1));
}

// --- touches -------------------------------------------------------------------------

void UpgradeLayer::on_began(const eng::Touch& t) {
    Vec2 p = progression::localPoint(*this, t);
    if (video_button_->opacity() == 255 && screen::check_button_click(*video_button_, p)) {
        video_for_stars();
        return;
    }
    if (close_button_->opacity() == 255 && screen::check_button_click(*close_button_, p)) {
        press_.press("img_back", close_button_, pressTint());
        return;
    }
    for (int u = 0; u < 3; ++u) {
        if (!screen::check_button_click(*buttons_[u], p)) continue;
        if (costs_[u] != kMaxed && stars_ >= costs_[u]) {
            press_.press(kPressNames[u], buttons_[u], pressTint());
        }
        // A tap on a button that cannot be bought ends here too, so it is not taken for a tap
        // outside the picture, which would close the screen.
        return;
    }
    if (!screen::check_button_click(*picture_, p)) press_.mark("close");
}

void UpgradeLayer::on_moved(const eng::Touch& t) {
    press_.moved(progression::localPoint(*this, t));
}

void UpgradeLayer::on_ended(const eng::Touch&) {
    std::string was = press_.release();
    for (int u = 0; u < 3; ++u) {
        if (was == kPressNames[u]) {
            buy(Upgrade(u));
            return;
        }
    }
    if (was == "img_back" || was == "close") leave();
}

void UpgradeLayer::buy(Upgrade u) {
    screen::play_button_sound(engine_);
    buttons_[u]->setColor(hx(kRed));
    auto& store = engine_.store();
    // Spend from the stored balance, not the copy taken at build time, so a video credit
    // that arrived in between is kept.
    int balance = store.getInt(profile::kStar);
    // The price dates from build time but the balance is current, so it may have become too small;
    // then nothing is written and the layer stays.
    if (balance < costs_[u]) return;
    int level = profile::upgradeLevel(store, kLevelKeys[u]);
    // Payment and new level are both set before the single flush, so they are saved together.
    store.setInt(profile::kStar, balance - costs_[u]);
    store.setInt(kLevelKeys[u], level + 1);
    store.flush();
    // level is the value before the purchase, so the prompt comes on reaching power 4, 14, 24 and
    // so on. It goes into the parent, above the rebuilt layer's 800, because a child of this layer
    // would leave with it.
    if (u == kPower && level % 10 == 3 && store.getInt(profile::kReviewed) <= 1 && parent()) {
        if (auto prompt = AlertLayer::create(engine_, 2)) parent()->addChild(prompt, 900);
    }
    rebuild(mode_);
}

// The replacement reads the store afresh in init, so the store must be up to date before this
// call. The layer may be destroyed once removed from its parent, so callers must not touch members
// afterwards unless they hold a reference.
void UpgradeLayer::rebuild(int mode) {
    eng::Node* where = parent();
    if (where) {
        if (auto next = UpgradeLayer::create(engine_, mode)) where->addChild(next, 800);
    }
    removeTouchListener(listener_);
    removeFromParent();
}

// Back leaves as the close button does, once the button is up.
bool UpgradeLayer::onBack() {
    auto self = ptr();
    if (close_button_->opacity() == 255) leave();
    return true;
}

void UpgradeLayer::leave() {
    screen::play_button_sound(engine_);
    close_button_->setColor(hx(kRed));
    if (mode_ > 0 && parent()) {
        // In the overlay modes the ended game still holds tag 1. It has to go before
        // handOverToGame adds the new layer, or two children would share that tag.
        if (auto game = parent()->childByTag(1)) parent()->removeChild(game);
    }
    progression::handOverToGame(*this, listener_);
}

void UpgradeLayer::video_for_stars() {
    rewarded::VideoRequest request;
    // No stars are added here: the callback only leaves the kind of video and the amount, 20 or
    // the run's stars, in the store. The screen changes when update_star_count sees the balance
    // itself grow.
    request.onShown = [this] {
        auto& store = engine_.store();
        store.setInt(profile::kVideoContinue, profile::mailbox::kStarVideo);
        store.setInt(profile::kVideoContinueStar, videoReward());
        store.flush();
    };
    request.loadBeforeOnShown = true;
    request.cacheBeforeLoad = true;
    if (rewarded::request_reward_video(engine_, request) == rewarded::VideoBranch::Loading)
        // At the top of the upgrade panel, under the balance: the gap between the panel and
        // the video button is too narrow for a line.
        if (auto l = progression::showMessage(
                message_, *this, text_of(engine(), "lb_loading_video"), {cx_, cy_ + 48}, 200))
            l->setMaxWidth(140);
}
