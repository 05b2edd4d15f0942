#include "progression/upgrade_layer.h"

#include "platform/action.h"
#include "progression/alert_layer.h"
#include "progression/ui.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using progression::frameSprite;
using progression::imageSprite;
using progression::makeLabel;
using progression::put;
using progression::tr;
using screen::hx;
namespace act = eng::act;

namespace {
const char* const kLevelKeys[3] = {profile::kBalls, profile::kSpeed, profile::kPower};
const char* const kPressNames[3] = {"img_balls", "img_speed", "img_power"};
constexpr float kColumnX[3] = {-42, 0, 42};
constexpr const char* kRed = "ff0c0c";

// The upgrade picture speaks the language of the language file in use.
std::string pictureForLanguage() {
    auto* lang = LanguageManager::getInstance();
    std::string file = LanguageManager::fileForLanguage(lang->get_language_type());
    std::string code = file.substr(5, file.size() - 5 - 5);  // "lang_" ... ".json"
    if (code == "ja") code = "jp";
    return "background_upgrade_" + code + ".png";
}
}  // namespace

UpgradeLayer::UpgradeLayer(eng::Engine& engine, int mode)
    : eng::Layer(engine), engine_(engine), mode_(mode) {}

std::shared_ptr<UpgradeLayer> UpgradeLayer::create(eng::Engine& engine, int mode) {
    auto layer = std::make_shared<UpgradeLayer>(engine, mode);
    if (!layer->init()) return nullptr;
    return layer;
}

int UpgradeLayer::price(Upgrade u, int level) {
    switch (u) {
        case kBalls: return level >= 60 ? kMaxed : 10 * (level - 3);
        case kSpeed: return level >= 10 ? kMaxed : 20 * level;
        case kPower: return 50;
    }
    return kMaxed;
}

bool UpgradeLayer::init() {
    eng::TouchHandlers h;
    h.began = [this](const eng::Touch& t) {
        auto keep = ptr();
        on_began(t);
        return true;
    };
    h.moved = [this](const eng::Touch& t) { on_moved(t); };
    h.ended = [this](const eng::Touch& t) {
        auto keep = ptr();
        on_ended(t);
    };
    h.cancelled = [this](const eng::Touch&) { pressed_.clear(); };
    listener_ = addTouchListener(4, h);
    engine_.resources().loadAtlas("anim.plist");
    Vec2 c = visibleCenter();
    cx_ = c.x;
    cy_ = c.y;
    pressed_.clear();

    stars_ = engine_.store().getInt(profile::kStar);
    schedule("update_star_count", [this](float dt) {
        auto keep = ptr();
        update_star_count(dt);
    }, 0.2f);

    close_button_ = imageSprite(engine_, "b_close.png");
    close_button_->setOpacity(0);
    put(*this, close_button_, {cx_ + 75, cy_ + 145}, 1000, 0.5f, 0.5f);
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
    auto background = frameSprite(engine_, "square.png");
    background->setColor(hx("191919"));
    put(*this, background, {cx_, cy_}, 0, 20, 20);

    auto band = [&](float y, float anchorY, int tag) {
        auto b = frameSprite(engine_, "square.png");
        b->setAnchor({0.5f, anchorY});
        b->setColor(hx("222222"));
        b->setTag(tag);
        put(*this, b, {cx_, y}, 199, 10, 4);
        auto edge = frameSprite(engine_, "square.png");
        edge->setAnchor({0, anchorY});
        edge->setColor(hx("ffffff"));
        edge->setOpacity(48);
        put(*b, edge, {0, anchorY * b->contentSize().height}, 1, 1, 0.02f);
    };
    band(cy_ + 105, 0, 2);
    band(cy_ - 125, 1, 3);

    if (LanguageManager::getInstance()->is_english()) {
        auto title = imageSprite(engine_, "txt_upgrade.png");
        title->setColor(hx("ffffff"));
        put(*this, title, {cx_, cy_ + 135}, 1000, 1, 1.1f);
    } else {
        auto title = makeLabel(engine_, tr("lb_upgrade"), "HelveticaNeue-Bold", 16);
        title->setColor(hx("ffffff"));
        put(*this, title, {cx_, cy_ + 135}, 1000);
    }
}

void UpgradeLayer::add_video_button() {
    video_button_ = imageSprite(engine_, mode_ < 2 ? "b_videostar.png" : "b_videostar2.png");
    put(*this, video_button_, {cx_ - 38, cy_ + 75}, 1000, 0.7f, 0.7f);
    eng::Size bs = video_button_->contentSize();
    video_amount_ = makeLabel(engine_, progression::num(mode_), "HelveticaNeue-Bold", 15);
    video_amount_->setAnchor({0, 0.5f});
    video_amount_->setColor(hx("ffffff"));
    video_amount_->setOpacity(mode_ < 2 ? 0 : 255);
    put(*video_button_, video_amount_, {bs.width / 2 - 14, bs.height / 2}, 1);
    if (mode_ >= 2) {
        video_button_->runAction(act::repeatForever(
            act::sequence({act::scaleBy(0.2f, 1.05f), act::scaleBy(0.2f, 0.952381f)})));
    }
}

void UpgradeLayer::add_counters() {
    picture_ = imageSprite(engine_, pictureForLanguage());
    put(*this, picture_, {cx_, cy_ - 10}, 1);

    star_label_ = makeLabel(engine_, progression::num(stars_), "HelveticaNeue-Bold", 20);
    star_label_->setColor(hx("ffd300"));
    put(*this, star_label_, {cx_ + 7, cy_ + 30}, 10);
    star_icon_ = frameSprite(engine_, "star_color.png");
    put(*this, star_icon_, {cx_ - 5 - star_label_->contentSize().width / 2, cy_ + 30}, 10,
        0.6f, 0.6f);

    auto& store = engine_.store();
    for (int u = 0; u < 3; ++u) {
        levels_[u] = makeLabel(engine_, progression::num(store.getInt(kLevelKeys[u])),
                               "HelveticaNeue-Bold", 10);
        levels_[u]->setColor(hx("ffffff"));
        put(*this, levels_[u], {cx_ + kColumnX[u], cy_ - 25}, 201);
    }
}

void UpgradeLayer::add_upgrade_button(Upgrade u, float x) {
    int cost = price(u, engine_.store().getInt(kLevelKeys[u]));
    costs_[u] = cost;
    bool buyable = cost != kMaxed && stars_ >= cost;

    auto button = frameSprite(engine_, "square.png");
    button->setColor(hx(buyable ? kRed : "555555"));
    put(*this, button, {x, cy_ - 55}, 100, 1, 0.8f);
    buttons_[u] = button;
    eng::Size bs = button->contentSize();

    auto arrow = frameSprite(engine_, "arrow.png");
    arrow->setRotation(-90);
    arrow->setColor(hx("ffffff"));
    put(*button, arrow, {bs.width / 2, bs.height - 8}, 1, 0.5f, 0.8f);

    auto text = makeLabel(engine_, cost == kMaxed ? "max" : progression::num(cost),
                          "HelveticaNeue-Bold", 9);
    text->setColor(hx("ffffff"));
    put(*button, text, {bs.width / 2 + 5, bs.height / 2 - 6}, 10, 1, 1.25f);
    prices_[u] = text;

    auto star = frameSprite(engine_, "star_color.png");
    put(*button, star, {bs.width / 2 - 1 - text->contentSize().width / 2, bs.height / 2 - 6},
        10, 0.35f, 0.4375f);
}

void UpgradeLayer::update_star_count(float) {
    if (engine_.store().getInt(profile::kStar) <= stars_) return;
    unschedule("update_star_count");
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
        pressed_ = "img_back";
        close_button_->setColor(hx(progression::kPressedTint));
        return;
    }
    for (int u = 0; u < 3; ++u) {
        if (!screen::check_button_click(*buttons_[u], p)) continue;
        if (costs_[u] != kMaxed && stars_ >= costs_[u]) {
            pressed_ = kPressNames[u];
            buttons_[u]->setColor(hx(progression::kPressedTint));
        }
        return;
    }
    if (!screen::check_button_click(*picture_, p)) pressed_ = "close";
}

eng::Sprite* UpgradeLayer::pressed_control() const {
    if (pressed_ == "img_back") return close_button_.get();
    for (int u = 0; u < 3; ++u)
        if (pressed_ == kPressNames[u]) return buttons_[u].get();
    return nullptr;
}

void UpgradeLayer::on_moved(const eng::Touch& t) {
    eng::Sprite* control = pressed_control();
    if (!control) return;
    if (!screen::check_button_click(*control, progression::localPoint(*this, t))) {
        pressed_.clear();
        control->setColor(hx(kRed));
    }
}

void UpgradeLayer::on_ended(const eng::Touch&) {
    std::string was = pressed_;
    pressed_.clear();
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
    if (balance < costs_[u]) return;
    int level = store.getInt(kLevelKeys[u]);
    store.setInt(profile::kStar, balance - costs_[u]);
    store.setInt(kLevelKeys[u], level + 1);
    store.flush();
    if (u == kPower && level % 10 == 3 && store.getInt(profile::kReviewed) <= 1 && parent()) {
        if (auto prompt = AlertLayer::create(engine_, 2)) parent()->addChild(prompt, 900);
    }
    rebuild(mode_);
}

void UpgradeLayer::rebuild(int mode) {
    eng::Node* where = parent();
    if (where) {
        if (auto next = UpgradeLayer::create(engine_, mode)) where->addChild(next, 800);
    }
    removeTouchListener(listener_);
    removeFromParent();
}

void UpgradeLayer::leave() {
    screen::play_button_sound(engine_);
    close_button_->setColor(hx(kRed));
    if (mode_ > 0 && parent()) {
        if (auto game = parent()->childByTag(1)) parent()->removeChild(game);
    }
    progression::handOverToGame(*this, listener_);
}

void UpgradeLayer::video_for_stars() {
    rewarded::VideoRequest request;
    request.onShown = [this] {
        auto& store = engine_.store();
        store.setInt(profile::kVideoContinue, profile::mailbox::kStarVideo);
        store.setInt(profile::kVideoContinueStar, videoReward());
        store.flush();
    };
    request.loadBeforeOnShown = true;
    request.cacheBeforeLoad = true;
    if (rewarded::request_reward_video(engine_, request) == rewarded::VideoBranch::Loading)
        progression::showMessage(*this, tr("lb_loading_video"), {cx_, cy_ + 57}, 200);
}
