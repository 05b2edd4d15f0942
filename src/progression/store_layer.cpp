// The customize screen: construction, the two lists, the counters, tabs, the video for
// stars and the touch dispatch. What a cell tap does lives in store_selection.cpp.
#include "progression/store_layer.h"

#include <algorithm>
#include <cstdio>

#include "platform/action.h"
#include "platform/log.h"
#include "progression/ui.h"
#include "shell/catalogue.h"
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
constexpr float kViewWidth = 160;
constexpr float kViewHeight = 200;
constexpr float kBallsInner = 450;
constexpr float kThemesInner = 650;
}  // namespace

StoreLayer::StoreLayer(eng::Engine& engine) : eng::Layer(engine), engine_(engine) {}

std::shared_ptr<StoreLayer> StoreLayer::create(eng::Engine& engine) {
    auto layer = std::make_shared<StoreLayer>(engine);
    if (!layer->init()) return nullptr;
    return layer;
}

bool StoreLayer::init() {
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
    listener_ = addTouchListener(6, h);

    auto& res = engine_.resources();
    res.loadAtlas("animation.plist");
    res.loadAtlas("customize.plist");
    res.loadAtlas("anim.plist");

    Vec2 c = visibleCenter();
    cx_ = c.x;
    cy_ = c.y;
    pressed_.clear();

    stars_ = engine_.store().getInt(profile::kStar);
    schedule("update_star_count", [this](float dt) { update_star_count(dt); }, 1.0f);

    add_fixed_elements();
    init_scroll_ball();
    init_scroll_theme();

    engine_.store().setInt(profile::kTrackNew, new_count_ > 0 ? 1 : 0);
    engine_.store().flush();

    add_collection_bar();
    add_hint_panel();

    cover_ = frameSprite(engine_, "square.png");
    cover_->setColor(hx("000000"));
    cover_->setOpacity(255);
    put(*this, cover_, {cx_, cy_}, 101, 20, 20);
    cover_->runAction(act::fadeTo(0.5f, 0));

    schedule("check_try_skin_timer", [this](float dt) {
        auto keep = ptr();
        check_try_skin_timer(dt);
    }, 1.0f / 30);
    return true;
}

void StoreLayer::add_bands(eng::Node& parent) {
    auto top = frameSprite(engine_, "square.png");
    top->setAnchor({0.5f, 0});
    top->setColor(hx("222222"));
    top->setTag(2);
    put(parent, top, {cx_, cy_ + 105}, 199, 10, 4);
    auto topEdge = frameSprite(engine_, "square.png");
    topEdge->setAnchor({0, 0});
    topEdge->setColor(hx("ffffff"));
    topEdge->setOpacity(48);
    put(*top, topEdge, {0, 0}, 1, 1, 0.02f);

    auto bottom = frameSprite(engine_, "square.png");
    bottom->setAnchor({0.5f, 1});
    bottom->setColor(hx("222222"));
    bottom->setTag(3);
    put(parent, bottom, {cx_, cy_ - 125}, 199, 10, 4);
    auto bottomEdge = frameSprite(engine_, "square.png");
    bottomEdge->setAnchor({0, 1});
    bottomEdge->setColor(hx("ffffff"));
    bottomEdge->setOpacity(48);
    put(*bottom, bottomEdge, {0, bottom->contentSize().height}, 1, 1, 0.02f);
}

void StoreLayer::add_fixed_elements() {
    auto background = frameSprite(engine_, "square.png");
    background->setColor(hx("191919"));
    put(*this, background, {cx_, cy_}, 0, 20, 20);
    add_bands(*this);

    if (LanguageManager::getInstance()->is_english()) {
        auto title = imageSprite(engine_, "txt_customize.png");
        title->setColor(hx("00ffff"));
        put(*this, title, {cx_, cy_ + 143}, 1000, 1, 1.1f);
    } else {
        auto title = makeLabel(engine_, tr("lb_customize"), "HelveticaNeue-CondensedBold", 14);
        title->setColor(hx("00ffff"));
        put(*this, title, {cx_, cy_ + 143}, 1000);
    }

    close_button_ = imageSprite(engine_, "b_close.png");
    put(*this, close_button_, {cx_ + 75, cy_ + 143}, 1000, 0.5f, 0.5f);

    tab_balls_ = makeLabel(engine_, tr("lb_balls"), "HelveticaNeue-Medium", 12);
    tab_balls_->setUnderline(true);
    tab_balls_->setColor(hx("ffffff"));
    put(*this, tab_balls_, {cx_ - 30, cy_ + 90}, 100);
    tab_themes_ = makeLabel(engine_, tr("lb_theme"), "HelveticaNeue-Medium", 12);
    tab_themes_->setColor(hx("aaaaaa"));
    put(*this, tab_themes_, {cx_ + 30, cy_ + 90}, 100);

    video_button_ = imageSprite(engine_, "b_videostar.png");
    video_button_->setOpacity(0);
    put(*this, video_button_, {cx_ - 38, cy_ - 102}, 1000, 0.7f, 0.7f);
}

void StoreLayer::add_collection_bar() {
    star_label_ = makeLabel(engine_, progression::num(stars_), "HelveticaNeue-Medium", 12);
    star_label_->setAnchor({0, 0.5f});
    star_label_->setColor(hx("ffd300"));
    star_label_->setOpacity(0);
    addChild(star_label_, 6000);
    star_icon_ = frameSprite(engine_, "star_color.png");
    star_icon_->setOpacity(0);
    star_icon_->setScale(0.5f);
    addChild(star_icon_, 6000);
    place_star_counter();

    auto back = frameSprite(engine_, "step_rect.png");
    back->setAnchor({0, 0.5f});
    back->setColor(hx("ffffff"));
    put(*this, back, {cx_ - 43, cy_ + 123}, 1000, 2, 1.5f);
    float f = total_count_ > 0 ? std::min(1.0f, float(owned_count_) / float(total_count_)) : 0;
    collection_fill_ = frameSprite(engine_, "step_rect.png");
    collection_fill_->setAnchor({0, 0.5f});
    collection_fill_->setColor(hx("00ff80"));
    put(*this, collection_fill_, {cx_ - 42, cy_ + 123}, 1001, 1.96f * f, 1.3f);

    char text[32];
    std::snprintf(text, sizeof text, "%d / %d", owned_count_, total_count_);
    collection_label_ = makeLabel(engine_, text, "HelveticaNeue-Light", 8);
    collection_label_->setColor(hx("111111"));
    put(*this, collection_label_, {cx_, cy_ + 123}, 1002);
}

void StoreLayer::place_star_counter() {
    float w = star_label_->contentSize().width;
    star_label_->setPosition(cx_ - w / 2, cy_ + 90);
    star_icon_->setPosition(cx_ - w / 2 - 12, cy_ + 91);
}

void StoreLayer::update_star_count(float) {
    stars_ = engine_.store().getInt(profile::kStar);
    star_label_->setString(progression::num(stars_));
    place_star_counter();
}

// --- the lists -----------------------------------------------------------------------

std::shared_ptr<eng::ScrollView> StoreLayer::make_list(Kind kind, float innerHeight,
                                                       float x) {
    auto list = eng::ScrollView::create(engine_, {kViewWidth, kViewHeight},
                                        {kViewWidth, innerHeight});
    list->setAnchor({0.5f, 0.5f});
    list->setScrollBarEnabled(false);
    list->setBounceEnabled(true);
    list->setTouchEnabled(true);
    put(*this, list, {x, cy_ - 25}, 100);

    const char* key =
        kind == Kind::Balls ? "lb_more_balls_coming_soon" : "lb_more_theme_coming_soon";
    auto soon = makeLabel(engine_, tr(key), "HelveticaNeue-Thin", 10);
    soon->setColor(hx("aaaaaa"));
    soon->setUnderline(true);
    put(*list->inner(), soon, {kViewWidth * 0.5f, 30}, 100);
    return list;
}

void StoreLayer::init_scroll_ball() {
    ball_list_ = make_list(Kind::Balls, kBallsInner, cx_);
    auto& store = engine_.store();
    catalogue::Catalogue cat = catalogue::read(engine_);
    int selected = store.getInt(profile::kSelectedBall) - 1;
    for (size_t i = 0; i < cat.balls.size(); ++i) {
        const catalogue::BallEntry& e = cat.balls[i];
        ++total_count_;
        hero r;
        catalogue::Unlock u = catalogue::evaluateBall(store, e, stars_);
        if (u.reached) {
            store.setInt(e.img, 1);
            store.flush();
        }
        r.owned = (u.owned || u.reached) ? 1 : 0;
        r.selected = selected == int(i) ? 1 : 0;
        r.desc = tr(e.desc);
        r.img = e.img;
        r.unlock_value = e.unlock_value;
        r.unlock_type = e.unlock_type;
        r.seen = store.getInt(profile::usedBall(int(i) + 1));
        r.progress = u.progress;
        r.priced_in_stars = u.priced;
        build_cell(Kind::Balls, r, int(i), *ball_list_);
        ball_records_.push_back(std::move(r));
    }
}

void StoreLayer::init_scroll_theme() {
    theme_list_ = make_list(Kind::Themes, kThemesInner, cx_ + 500);
    auto& store = engine_.store();
    catalogue::Catalogue cat = catalogue::read(engine_);
    int selected = store.getInt(profile::kSelectedTheme) - 1;
    for (size_t i = 0; i < cat.themes.size(); ++i) {
        const catalogue::ThemeEntry& e = cat.themes[i];
        ++total_count_;
        theme r;
        catalogue::Unlock u = catalogue::evaluateTheme(store, e, int(i), stars_);
        if (u.reached) {
            // The picture-name key: the home screen's pop-up still announces the theme.
            store.setInt(e.img, 1);
            store.flush();
        }
        r.owned = (u.owned || u.reached) ? 1 : 0;
        r.selected = selected == int(i) ? 1 : 0;
        r.desc = tr(e.desc);
        r.img = e.img;
        r.unlock_value = e.unlock_value;
        r.unlock_type = e.unlock_type;
        r.seen = store.getInt(profile::usedTheme(int(i) + 1));
        r.progress = u.progress;
        r.priced_in_stars = u.priced;
        r.colors = e.colors;
        r.deco = e.deco;
        build_cell(Kind::Themes, r, int(i), *theme_list_);
        theme_records_.push_back(std::move(r));
    }
}

void StoreLayer::build_cell(Kind kind, hero& r, int i, eng::ScrollView& list) {
    eng::Node& inner = *list.inner();
    float innerHeight = list.innerSize().height;
    int c = i % 3, row = i / 3;
    float x = (kViewWidth / 6) * float(2 * c + 1);
    float y = innerHeight - 30 - 66 * float(row);

    auto button = eng::Button::create(engine_, "frame_empty.png");
    button->setTag(i);
    button->setCallback([this, kind](eng::Button* b, eng::TouchPhase phase) {
        if (phase != eng::TouchPhase::Ended || panel_->opacity() == 255) return;
        auto keep = ptr();
        screen::play_button_sound(engine_);
        if (kind == Kind::Balls)
            select_hero(b->tag());
        else
            select_theme(b->tag());
    });
    put(inner, button, {x, y + 5}, 109, 0.7f, 0.7f);
    r.button = button;

    if (kind == Kind::Balls) {
        auto picture = frameSprite(engine_, r.img);
        if (!r.owned) picture->setColor(hx("aaaaaa"));
        put(inner, picture, {x, y + 5}, 110, 0.67f, 0.67f);
    } else {
        const auto& colors = static_cast<theme&>(r).colors;
        for (int s = 0; s < 5; ++s) {
            auto swatch = frameSprite(engine_, "square.png");
            swatch->setColor(colors[s]);
            put(inner, swatch, {x - 14 + 7 * float(s), y + 5}, 110, 0.2f, 0.7f);
        }
    }

    auto oval = frameSprite(engine_, "circle.png");
    oval->setColor(hx("666666"));
    put(inner, oval, {x, y - 15}, 90, 1.6f, 0.5f);
    r.base_oval = oval;

    auto icon = frameSprite(engine_, r.priced_in_stars ? "star_color.png" : "info.png");
    put(inner, icon, {x - 15, y - 23}, 120, 0.45f, 0.45f);
    r.goal_icon = icon;

    auto barBack = frameSprite(engine_, "square.png");
    barBack->setAnchor({0, 0.5f});
    barBack->setColor(hx("ffffff"));
    put(inner, barBack, {x - 12, y - 24}, 116, 1, 0.32f);
    r.bar_back = barBack;
    float g = catalogue::progressFraction(r.progress, r.unlock_value);
    auto barFill = frameSprite(engine_, "square.png");
    barFill->setAnchor({0, 0.5f});
    barFill->setColor(hx("00ff80"));
    put(inner, barFill, {x - 12, y - 24}, 118, 0.96f * g, 0.24f);
    r.bar_fill = barFill;

    std::shared_ptr<eng::Label> text;
    if (r.priced_in_stars) {
        text = makeLabel(engine_, progression::num(r.unlock_value), "HelveticaNeue-Bold", 7);
        put(inner, text, {x, y - 24}, 122);
    } else {
        text = makeLabel(engine_,
                         catalogue::progressText(r.progress, r.unlock_value,
                                                 kind == Kind::Themes),
                         "HelveticaNeue-Medium", 6);
        put(inner, text, {x + 3, y - 24}, 122);
    }
    text->setColor(hx("555555"));
    r.progress_label = text;

    auto check = frameSprite(engine_, "check.png");
    check->setRotation(10);
    check->setOpacity(0);
    put(inner, check,
        kind == Kind::Balls ? Vec2{x + 15, y - 10} : Vec2{x + 19, y - 15}, 120, 0.5f, 0.5f);
    r.check_mark = check;

    auto badge = frameSprite(engine_, "new.png");
    badge->setRotation(20);
    badge->setOpacity(0);
    put(inner, badge, {x + 14, y + 19}, 130, 0.5f, 0.5f);
    badge->runAction(act::repeatForever(
        act::sequence({act::easeSineInOut(act::scaleBy(0.5f, 1.1f)),
                       act::easeSineInOut(act::scaleBy(0.5f, 0.9090909f))})));
    r.new_badge = badge;

    show_cell_state(r);
}

void StoreLayer::show_cell_state(hero& r) {
    if (r.owned) {
        r.goal_icon->setOpacity(0);
        r.bar_back->setOpacity(0);
        r.bar_fill->setOpacity(0);
        r.progress_label->setOpacity(0);
        r.base_oval->setColor(hx("aaaaaa"));
        if (r.seen == 0) {
            r.new_badge->setOpacity(255);
            ++new_count_;
        }
        ++owned_count_;
    }
    if (r.selected) {
        r.base_oval->setColor(hx("ffd100"));
        r.check_mark->setOpacity(255);
    }
}

// --- touches -------------------------------------------------------------------------

void StoreLayer::on_began(const eng::Touch& t) {
    Vec2 p = progression::localPoint(*this, t);
    if (video_button_->opacity() == 255 && screen::check_button_click(*video_button_, p)) {
        video_for_stars();
        return;
    }
    if (panel_->opacity() == 255) {
        screen::play_button_sound(engine_);
        hint_panel_touch(p);
        return;
    }
    if (tab_balls_->opacity() == 255 && screen::check_label_click(*tab_balls_, p)) {
        show_tab(Kind::Balls);
    } else if (tab_themes_->opacity() == 255 && screen::check_label_click(*tab_themes_, p)) {
        show_tab(Kind::Themes);
    } else if (close_button_->opacity() == 255 &&
               screen::check_button_click(*close_button_, p)) {
        pressed_ = "img_back";
        close_button_->setColor(hx(progression::kPressedTint));
    }
}

void StoreLayer::on_moved(const eng::Touch& t) {
    if (pressed_ != "img_back") return;
    if (!screen::check_button_click(*close_button_, progression::localPoint(*this, t))) {
        pressed_.clear();
        close_button_->setColor(hx("f34135"));
    }
}

void StoreLayer::on_ended(const eng::Touch&) {
    std::string was = pressed_;
    pressed_.clear();
    if (was == "img_back") {
        screen::play_button_sound(engine_);
        cover_->runAction(act::fadeTo(0.2f, 255));
        close_button_->setColor(hx("f34135"));
        leave_to_game();
    } else if (was == "hint_panel") {
        close_hint_panel();
    }
}

void StoreLayer::leave_to_game() { progression::handOverToGame(*this, listener_); }

void StoreLayer::show_tab(Kind kind) {
    screen::play_button_sound(engine_);
    bool balls = kind == Kind::Balls;
    auto slide = [](const std::shared_ptr<eng::ScrollView>& list, Vec2 to) {
        list->runAction(act::easeSineOut(act::moveTo(0.5f, to)));
    };
    slide(ball_list_, {balls ? cx_ : cx_ - 500, cy_ - 25});
    slide(theme_list_, {balls ? cx_ + 500 : cx_, cy_ - 25});
    auto& shown = balls ? tab_balls_ : tab_themes_;
    auto& other = balls ? tab_themes_ : tab_balls_;
    shown->setColor(hx("ffffff"));
    shown->setUnderline(true);
    other->setColor(hx("aaaaaa"));
    other->setUnderline(false);
}

void StoreLayer::video_for_stars() {
    rewarded::VideoRequest request;
    request.onShown = [this] {
        auto& store = engine_.store();
        store.setInt(profile::kVideoContinue, profile::mailbox::kStarVideo);
        store.setInt(profile::kVideoContinueStar, 20);
        store.flush();
    };
    if (rewarded::request_reward_video(engine_, request) == rewarded::VideoBranch::Loading)
        progression::showMessage(*this, tr("lb_loading_video"), {cx_, cy_ - 85}, 5000);
}
