// The customize screen: construction, the two lists, the counters, tabs, the video for
// stars and the touch dispatch. What a cell tap does lives in store_selection.cpp.
#include "progression/store_layer.h"

#include <algorithm>
#include <cstdio>

#include "platform/action.h"
#include "platform/log.h"
#include "progression/ui.h"
#include "shell/bar_fill.h"
#include "shell/catalogue.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/profile_read.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using progression::put;
using screen::hx;
using screen::text_of;
namespace act = eng::act;

namespace {
constexpr float kViewWidth = 160;
constexpr float kViewHeight = 200;
// A list is as tall as its rows of cells (66 units each) with the 30-unit top margin and
// the coming-soon line below the last row, and at least as tall as its view.
float innerHeightFor(size_t entries, float viewHeight) {
    float rows = float((entries + 2) / 3);
    return std::max(viewHeight, 66 * rows + 54);
}
constexpr float kListsY = -25;        // below the visible centre
constexpr float kLoweredBy = 1000;    // out of view while the hint panel is open
constexpr float kMessageWidth = 118;  // the hint panel's inner width, less a margin
// The close button turns this red once a press on it is released or abandoned.
constexpr const char* kCloseRed = "f34135";

// What a ball record and a theme record share, from the catalogue entry and its unlock
// state. A goal reached just now is written under the entry's picture name, which is how
// the home screen's pop-up later announces the new ball or theme.
template <class Entry>
void fill_record(eng::Engine& engine, StoreLayer::hero& r, eng::SettingsStore& store,
                 const Entry& e, const catalogue::Unlock& u, bool selected,
                 const std::string& seenKey) {
    if (u.reached) {
        store.setInt(e.img, 1);
        store.flush();
    }
    r.owned = (u.owned || u.reached) ? 1 : 0;
    r.selected = selected ? 1 : 0;
    r.desc = text_of(engine, e.desc);
    r.img = e.img;
    r.unlock_value = e.unlock_value;
    r.unlock_type = e.unlock_type;
    r.seen = store.getInt(seenKey);
    r.progress = u.progress;
    r.priced_in_stars = u.priced;
}
}  // namespace

StoreLayer::StoreLayer(eng::Engine& engine)
    : eng::Layer(engine), engine_(engine), query_(make_store_query(*this)) {}

std::shared_ptr<StoreLayer> StoreLayer::create(eng::Engine& engine) {
    auto layer = std::make_shared<StoreLayer>(engine);
    if (!layer->init()) return nullptr;
    return layer;
}

bool StoreLayer::init() {
    listener_ = progression::listenForTouches(
        *this, 6, press_,
        {[this](const eng::Touch& t) { on_began(t); }, [this](const eng::Touch& t) { on_moved(t); },
         [this](const eng::Touch& t) { on_ended(t); }});

    auto& res = engine_.resources();
    res.loadAtlas("animation.plist");
    res.loadAtlas("customize.plist");
    res.loadAtlas("anim.plist");

    Vec2 c = visibleCenter();
    cx_ = c.x;
    cy_ = c.y;
    // A phone taller than 16:9 gives the lists its extra height: the top group rises and
    // the bottom band sinks by as much as the field outgrows 320 units on each side.
    tall_ = std::max(0.0f, engine_.director().visibleSize().height / 2 - 160);

    stars_ = engine_.store().getInt(profile::kStar);
    schedule(
        "update_star_count", [this](float dt) { update_star_count(dt); }, 1.0f);
    watch_star_video();  // one asked for on the screen left may still be on its way

    add_fixed_elements();
    init_scroll_ball();
    init_scroll_theme();

    engine_.store().setInt(profile::kTrackNew, new_count_ > 0 ? 1 : 0);
    engine_.store().flush();

    add_collection_bar();
    add_hint_panel();

    cover_ = screen::frame(engine_, "square.png", {cx_, cy_}, 20);
    cover_->setColor(hx("000000"));
    cover_->setOpacity(255);
    addChild(cover_, 101);
    cover_->runAction(act::fadeTo(0.5f, 0));

    schedule(
        "check_try_skin_timer",
        [this](float dt) {
            auto keep = ptr();
            check_try_skin_timer(dt);
        },
        1.0f / 30);
    return true;
}

float StoreLayer::viewHeight() const {
    return kViewHeight + 2 * tall_;
}

void StoreLayer::add_bands(eng::Node& parent) {
    auto top = screen::frame(engine_, "square.png", {cx_, cy_ + 105 + tall_});
    top->setAnchor({0.5f, 0});
    top->setColor(hx("222222"));
    top->setTag(2);
    top->setScale(10, 4);
    parent.addChild(top, 199);
    auto topEdge = screen::frame(engine_, "square.png", {0, 0});
    topEdge->setAnchor({0, 0});
    topEdge->setColor(hx("ffffff"));
    topEdge->setOpacity(48);
    topEdge->setScale(1, 0.02f);
    top->addChild(topEdge, 1);

    auto bottom = screen::frame(engine_, "square.png", {cx_, cy_ - 125 - tall_});
    bottom->setAnchor({0.5f, 1});
    bottom->setColor(hx("222222"));
    bottom->setTag(3);
    bottom->setScale(10, 4);
    parent.addChild(bottom, 199);
    auto bottomEdge = screen::frame(engine_, "square.png", {0, bottom->contentSize().height});
    bottomEdge->setAnchor({0, 1});
    bottomEdge->setColor(hx("ffffff"));
    bottomEdge->setOpacity(48);
    bottomEdge->setScale(1, 0.02f);
    bottom->addChild(bottomEdge, 1);
}

void StoreLayer::add_fixed_elements() {
    auto background = screen::frame(engine_, "square.png", {cx_, cy_}, 20);
    background->setColor(hx("191919"));
    addChild(background, 0);
    add_bands(*this);

    if (LanguageManager::getInstance(engine())->is_english()) {
        auto title = screen::image(engine_, "txt_customize.png", {cx_, cy_ + 143 + tall_});
        title->setColor(hx("00ffff"));
        title->setScale(1, 1.1f);
        addChild(title, 1000);
    } else {
        auto title = screen::label(engine_, text_of(engine(), "lb_customize"),
                                   "HelveticaNeue-CondensedBold", 14, {cx_, cy_ + 143 + tall_});
        title->setColor(hx("00ffff"));
        addChild(title, 1000);
    }

    close_button_ = screen::image(engine_, "b_close.png", {cx_ + 75, cy_ + 143 + tall_}, 0.5f);
    addChild(close_button_, 1000);

    tab_balls_ = screen::label(engine_, text_of(engine(), "lb_balls"), "HelveticaNeue-Medium", 12,
                               {cx_ - 30, cy_ + 90 + tall_});
    tab_balls_->setUnderline(true);
    tab_balls_->setColor(hx("ffffff"));
    addChild(tab_balls_, 100);
    tab_themes_ = screen::label(engine_, text_of(engine(), "lb_theme"), "HelveticaNeue-Medium", 12,
                                {cx_ + 30, cy_ + 90 + tall_});
    tab_themes_->setColor(hx("aaaaaa"));
    addChild(tab_themes_, 100);

    // Below the hint panel's corner, not over it.
    video_button_ = screen::image(engine_, "b_videostar.png", {cx_ - 37, cy_ - 106}, 0.7f);
    video_button_->setOpacity(0);
    addChild(video_button_, 1000);
}

void StoreLayer::add_collection_bar() {
    // Both are placed by place_star_counter, which follows the label's width.
    star_label_ = screen::label(engine_, progression::num(stars_), "HelveticaNeue-Medium", 12, {});
    star_label_->setAnchor({0, 0.5f});
    star_label_->setColor(hx("ffd300"));
    star_label_->setOpacity(0);
    addChild(star_label_, 6000);
    star_icon_ = screen::frame(engine_, "star_color.png", {}, 0.5f);
    star_icon_->setOpacity(0);
    addChild(star_icon_, 6000);
    place_star_counter();

    auto back = screen::frame(engine_, "step_rect.png", {cx_ - 43, cy_ + 123 + tall_});
    back->setAnchor({0, 0.5f});
    back->setColor(hx("ffffff"));
    back->setScale(2, 1.5f);
    addChild(back, 1000);
    collection_fill_ = screen::frame(engine_, "step_rect.png", {cx_ - 42, cy_ + 123 + tall_});
    collection_fill_->setAnchor({0, 0.5f});
    collection_fill_->setColor(hx("00ff80"));
    addChild(collection_fill_, 1001);
    collection_label_ =
        screen::label(engine_, "", "HelveticaNeue-Light", 8, {cx_, cy_ + 123 + tall_});
    collection_label_->setColor(hx("111111"));
    addChild(collection_label_, 1002);
    show_collection();
}

// The collection bar and its "owned / total" label, after building and after a purchase.
void StoreLayer::show_collection() {
    // An empty catalogue gives 0 instead of a division by zero. With 12 of 40 owned, f is 0.3 and
    // the fill's scale is 1.96 * 0.3 = 0.588; a full bar's 1.96 stays a little under the plate's
    // 2.
    float f = total_count_ > 0 ? std::min(1.0f, float(owned_count_) / float(total_count_)) : 0;
    screen::set_bar_fill(*collection_fill_, 1.96f * f, 1.3f);
    char text[32];
    std::snprintf(text, sizeof text, "%d / %d", owned_count_, total_count_);
    collection_label_->setString(text);
}

// A new message takes the place of the one on screen.
void StoreLayer::show_message(const std::string& text) {
    // Inside the hint panel, under its buttons and clear of its border; a long text wraps.
    if (auto l = message_.show(*this, text, "HelveticaNeue-Light", 6, {cx_, cy_ - 80}, 5000))
        l->setBox({kMessageWidth, 0});
}

void StoreLayer::place_star_counter() {
    // Depends on the text's width, so it has to run again after the text changes. A label 30 wide
    // reaches from cx - 15 to cx + 15, and the icon goes to cx - 27.
    float w = star_label_->contentSize().width;
    star_label_->setPosition(cx_ - w / 2, cy_ + 97.5f);  // between the top bar and the panel
    star_icon_->setPosition(cx_ - w / 2 - 12, cy_ + 98.5f);
}

void StoreLayer::update_star_count(float) {
    // Read from the store again each second, so stars credited elsewhere show up while the screen
    // is open. The cells are not evaluated again by this.
    stars_ = engine_.store().getInt(profile::kStar);
    star_label_->setString(progression::num(stars_));
    place_star_counter();
}

// --- the lists -----------------------------------------------------------------------

std::shared_ptr<eng::ScrollView> StoreLayer::make_list(Kind kind, float innerHeight, float x) {
    auto list =
        eng::ScrollView::create(engine_, {kViewWidth, viewHeight()}, {kViewWidth, innerHeight});
    list->setAnchor({0.5f, 0.5f});
    list->setScrollBarEnabled(false);
    list->setBounceEnabled(true);
    list->setTouchEnabled(true);
    put(*this, list, {x, cy_ + kListsY}, 100);

    const char* key =
        kind == Kind::Balls ? "lb_more_balls_coming_soon" : "lb_more_theme_coming_soon";
    auto soon = screen::label(engine_, text_of(engine(), key), "HelveticaNeue-Thin", 10,
                              {kViewWidth * 0.5f, 30});
    soon->setColor(hx("aaaaaa"));
    soon->setUnderline(true);
    list->inner()->addChild(soon, 100);
    return list;
}

void StoreLayer::init_scroll_ball() {
    auto& store = engine_.store();
    catalogue::Catalogue cat = catalogue::read(engine_);
    ball_list_ = make_list(Kind::Balls, innerHeightFor(cat.balls.size(), viewHeight()), cx_);
    int selected = profile::selectedIndex(store, profile::kSelectedBall);
    for (size_t i = 0; i < cat.balls.size(); ++i) {
        const catalogue::BallEntry& e = cat.balls[i];
        ++total_count_;
        hero r;
        fill_record(engine_, r, store, e, catalogue::evaluateBall(store, e, stars_),
                    selected == int(i), profile::usedBall(int(i) + 1));
        build_cell(Kind::Balls, r, int(i), *ball_list_);
        ball_records_.push_back(std::move(r));
    }
}

void StoreLayer::init_scroll_theme() {
    auto& store = engine_.store();
    catalogue::Catalogue cat = catalogue::read(engine_);
    theme_list_ =
        make_list(Kind::Themes, innerHeightFor(cat.themes.size(), viewHeight()), cx_ + 500);
    int selected = profile::selectedIndex(store, profile::kSelectedTheme);
    for (size_t i = 0; i < cat.themes.size(); ++i) {
        const catalogue::ThemeEntry& e = cat.themes[i];
        ++total_count_;
        theme r;
        fill_record(engine_, r, store, e, catalogue::evaluateTheme(store, e, int(i), stars_),
                    selected == int(i), profile::usedTheme(int(i) + 1));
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
        auto picture = screen::frame(engine_, r.img, {x, y + 5}, 0.67f);
        if (!r.owned) picture->setColor(hx("aaaaaa"));
        inner.addChild(picture, 110);
    } else {
        const auto& colors = static_cast<theme&>(r).colors;
        for (int s = 0; s < 5; ++s) {
            auto swatch = screen::frame(engine_, "square.png", {x - 14 + 7 * float(s), y + 5});
            swatch->setColor(colors[s]);
            swatch->setScale(0.2f, 0.7f);
            inner.addChild(swatch, 110);
        }
    }

    auto oval = screen::frame(engine_, "circle.png", {x, y - 15});
    oval->setColor(hx("666666"));
    oval->setScale(1.6f, 0.5f);
    inner.addChild(oval, 90);
    r.base_oval = oval;

    auto icon = screen::frame(engine_, r.priced_in_stars ? "star_color.png" : "info.png",
                              {x - 15, y - 23}, 0.45f);
    inner.addChild(icon, 120);
    r.goal_icon = icon;

    auto barBack = screen::frame(engine_, "square.png", {x - 12, y - 24});
    barBack->setAnchor({0, 0.5f});
    barBack->setColor(hx("ffffff"));
    barBack->setScale(1, 0.32f);
    inner.addChild(barBack, 116);
    r.bar_back = barBack;
    float g = catalogue::progressFraction(r.progress, r.unlock_value);
    auto barFill = screen::frame(engine_, "square.png", {x - 12, y - 24});
    barFill->setAnchor({0, 0.5f});
    barFill->setColor(hx("00ff80"));
    // A strip along the bar's foot: the progress text above it stays on white.
    barFill->setPosition(x - 11.4f, y - 27.4f);
    barFill->setScale(0.96f * g, 0.06f);
    inner.addChild(barFill, 118);
    r.bar_fill = barFill;

    std::shared_ptr<eng::Label> text;
    if (r.priced_in_stars) {
        text = screen::label(engine_, progression::num(r.unlock_value), "HelveticaNeue-Bold", 7,
                             {x, y - 23});
        inner.addChild(text, 122);
    } else {
        text = screen::label(
            engine_, catalogue::progressText(r.progress, r.unlock_value, kind == Kind::Themes),
            "HelveticaNeue-Medium", 6, {x + 3, y - 23});
        inner.addChild(text, 122);
    }
    text->setColor(hx("555555"));
    r.progress_label = text;

    auto check =
        screen::frame(engine_, "check.png",
                      kind == Kind::Balls ? Vec2{x + 15, y - 10} : Vec2{x + 19, y - 15}, 0.5f);
    check->setRotation(10);
    check->setOpacity(0);
    inner.addChild(check, 120);
    r.check_mark = check;

    auto badge = screen::new_badge(engine_, {x + 14, y + 19}, 0.5f);
    badge->setRotation(20);
    badge->setOpacity(0);
    inner.addChild(badge, 130);
    badge->runAction(
        act::repeatForever(act::sequence({act::easeSineInOut(act::scaleBy(0.5f, 1.1f)),
                                          act::easeSineInOut(act::scaleBy(0.5f, 0.9090909f))})));
    r.new_badge = badge;

    show_cell_state(r);
}

// Turns marks on and adds to the counters; it does not hide a check mark or badge again. Each call
// on an owned record raises owned_count_, and new_count_ as well while the item is unseen, so a
// second call for the same owned cell would count it twice.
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
        // Set after the owned colour, so the selection's colour wins when an item is both.
        r.base_oval->setColor(hx("ffd100"));
        r.check_mark->setOpacity(255);
    }
}

// --- touches -------------------------------------------------------------------------

void StoreLayer::on_began(const eng::Touch& t) {
    Vec2 p = progression::localPoint(*this, t);
    // Tested first, so the video button also works while the hint panel is open; after it, an open
    // panel takes the touch for itself. Tabs act as soon as they are touched, while the close
    // button waits for the release. Asking for exactly 255 leaves out a control that is hidden or
    // still fading.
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
    } else if (close_button_->opacity() == 255 && screen::check_button_click(*close_button_, p)) {
        press_.press("img_back", close_button_, {hx(progression::kPressedTint), hx(kCloseRed)});
    }
}

void StoreLayer::on_moved(const eng::Touch& t) {
    press_.moved(progression::localPoint(*this, t));
}

void StoreLayer::on_ended(const eng::Touch&) {
    // The name is forgotten before it is acted on, so one press cannot lead to two actions.
    std::string was = press_.release();
    if (was == "img_back") {
        leave_by_close_button();
    } else if (was == "hint_panel") {
        close_hint_panel();
    }
}

void StoreLayer::leave_to_game() {
    progression::handOverToGame(*this, listener_);
}

void StoreLayer::leave_by_close_button() {
    screen::play_button_sound(engine_);
    cover_->runAction(act::fadeTo(0.2f, 255));
    // release() forgets the press without undoing its tint, so the button's own red is set here.
    close_button_->setColor(hx(kCloseRed));
    leave_to_game();
}

// Back closes the hint panel when it is up, else the screen, as their taps do.
bool StoreLayer::onBack() {
    // The panel is tried first, so with the panel open one back closes it and another is needed to
    // leave the screen. The answer is true even when neither can be closed.
    if (panel_->opacity() == 255) {
        screen::play_button_sound(engine_);
        close_hint_panel();
    } else if (close_button_->opacity() == 255) {
        leave_by_close_button();
    }
    return true;
}

// Where a list belongs now: in view when its tab is chosen, 500 units to the side when
// not, and lowered out of view while the hint panel is open.
Vec2 StoreLayer::list_place(Kind kind) const {
    // The balls wait on the left and the themes on the right: with the themes chosen they are at
    // cx and the balls at cx - 500. The height is cy - 25, or cy - 1025 while the lists are
    // lowered.
    float x = kind == shown_list_ ? cx_ : kind == Kind::Balls ? cx_ - 500 : cx_ + 500;
    return {x, cy_ + kListsY - (lists_lowered_ ? kLoweredBy : 0)};
}

// Every move of the lists goes to where they belong, in place of any move still running:
// a tab tapped while the lists slide back from under the hint panel must not add its move
// to theirs.
void StoreLayer::move_lists(float seconds, bool easeOut) {
    for (Kind kind : {Kind::Balls, Kind::Themes}) {
        eng::ScrollView* l = list(kind);
        l->stopAllActions();
        // The target comes from shown_list_ and lists_lowered_, so a caller has to set these
        // before it calls, as show_tab does.
        eng::ActionPtr move = act::moveTo(seconds, list_place(kind));
        l->runAction(easeOut ? act::easeSineOut(move) : move);
    }
}

void StoreLayer::show_tab(Kind kind) {
    screen::play_button_sound(engine_);
    bool balls = kind == Kind::Balls;
    shown_list_ = kind;
    move_lists(0.5f, true);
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
        watch_star_video();
    };
    if (rewarded::request_reward_video(engine_, request) == rewarded::VideoBranch::Loading)
        show_message(text_of(engine(), "lb_loading_video"));
}

// The stars pay when the video completes, on whatever screen is up; on this one the
// message says so.
void StoreLayer::watch_star_video() {
    star_video_.arm(engine_.store());
    if (star_video_.armed())
        schedule(
            "check_star_video", [this](float dt) { check_star_video(dt); }, 0.1f);
}

void StoreLayer::check_star_video(float) {
    int paid = star_video_.poll(engine_.store());
    if (paid < 0) return;
    unschedule("check_star_video");
    if (paid == 0) return;
    update_star_count(0);
    show_message(text_of(engine_, "lb_reward_collected") + " +" + std::to_string(paid));
}
