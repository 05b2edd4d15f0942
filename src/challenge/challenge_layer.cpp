/*
 * Builds the screen on which a challenge is picked, from the catalogue and the player's store.
 * init() lays out the bars, then the list, whose loop also adds up the star totals the progress
 * bar needs, then the detail panel. A tile tap goes through on_tile() to select_challenge(), which
 * fills the panel and slides it in; a touch then unlocks, starts or closes. The panel's opacity is
 * shared state: 255 means open, and on_tile(), on_touch_began() and onBack() branch on it. Leaving
 * adds the next layer to the parent before this one is removed.
 */
#include "challenge/challenge_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "challenge/level_file.h"
#include "platform/action.h"
#include "platform/log.h"
#include "platform/touch.h"
#include "platform/widgets.h"
#include "shell/bar_fill.h"
#include "shell/catalogue.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/profile_read.h"
#include "shell/screen_helpers.h"
#include "shell/screens.h"

using eng::Vec2;
using screen::frame;
using screen::hx;
using screen::image;
using screen::label;
using screen::text_of;
namespace act = eng::act;

namespace {

// The two steps scale by reciprocal factors (1.05 and 1 / 1.05 = 0.952381), so each round ends at
// the size it began with and the endless repeat does not drift.
eng::ActionPtr pulse() {
    return act::repeatForever(
        act::sequence({act::easeSineInOut(act::scaleBy(1, 1.05f, 0.952381f)),
                       act::easeSineInOut(act::scaleBy(1, 0.952381f, 1.05f))}));
}

// Full opacity is the test for a control that may be pressed; one that is still fading does not
// count.
bool shown(const eng::Node& n) {
    return n.opacity() == 255;
}

}  // namespace

namespace challenge {

// Three tiles to a row, rows 60 apart, with 40 more before each new section to make room for its
// heading. Tile 13 is column 1 of row 4 in the second section: x = 26.67 * 3 = 80, y = 1150 - 70 -
// 240 - 40 = 800. The gaps must stay in step with the heading offsets in init_scroll_levels().
Vec2 tile_position(int k, bool premiumCohort) {
    int c = k % 3, n = k / 3;
    float s = k < 12 ? 0 : k < 24 ? 40 : 80;
    if (premiumCohort && k > 35) s = 120;
    return {(160.0f / 6) * (2 * c + 1), 1150.0f - 70 - 60.0f * n - s};
}

// Difficulty is tested before the index, so a tile past 35 gets the premium colour only when its
// difficulty is neither 1 nor 2.
const char* tile_color(int difficulty, int k, bool premiumCohort) {
    if (difficulty == 1) return "00e8e8";
    if (difficulty == 2) return "00e852";
    if (premiumCohort && k > 35) return "d800ff";
    return "ff8400";
}

}  // namespace challenge

// Two steps: init() adds the children and the touch listener once a shared pointer owns the layer.
// The result is null when init() reports failure.
std::shared_ptr<ChallengeLayer> ChallengeLayer::create(eng::Engine& engine) {
    auto layer = std::make_shared<ChallengeLayer>(engine);
    if (!layer->init()) return nullptr;
    return layer;
}

// The query is handed this layer while it is still being constructed. That works because it looks
// at the layer's fields when it is asked, not when it is made.
ChallengeLayer::ChallengeLayer(eng::Engine& engine)
    : eng::Layer(engine), query_(make_challenge_query(*this)) {}
ChallengeLayer::~ChallengeLayer() = default;

bool ChallengeLayer::init() {
    auto& e = engine();
    eng::TouchHandlers h;
    h.began = [this](const eng::Touch& t) { return on_touch_began(t.location); };
    h.moved = [this](const eng::Touch& t) { on_touch_moved(t.location); };
    h.ended = [this](const eng::Touch& t) { on_touch_ended(t.location); };
    // With the pressed name gone, a later end of touch finds nothing to act on.
    h.cancelled = [this](const eng::Touch&) { pressed.clear(); };
    touch_listener_ = addTouchListener(6, h);
    for (const char* atlas : {"animation.plist", "customize.plist", "anim.plist"})
        e.resources().loadAtlas(atlas);

    // The centre and the extra height come before any building, since build_fixed() and
    // init_scroll_levels() place their nodes by them. A field 360 units high gives 360 / 2 - 160 =
    // 20 extra on each side; 320 or less gives 0.
    center = visibleCenter();
    // A phone taller than 16:9 gives the list its extra height: the bars and what sits on
    // them move out by as much as the field outgrows 320 units on each side.
    tall = std::max(0.0f, engine().director().visibleSize().height / 2 - 160);
    selected = -1;
    // Both totals start from zero here because init_scroll_levels() only adds to them; the
    // progress bar below must therefore come after that call.
    stars_earned = stars_possible = 0;
    build_fixed();
    init_scroll_levels();

    const float cx = center.x, cy = center.y;
    auto back = frame(e, "step_rect.png", {cx - 43, cy + 123 + tall});
    back->setAnchor({0, 0.5f});
    back->setScale(2, 1.5f);
    addChild(back, 1000);
    // An empty catalogue would divide by zero, so it counts as complete, and the ratio is capped
    // at 1 to keep the fill inside its backing.
    double fraction = stars_possible > 0
                          ? std::min(1.0, static_cast<double>(stars_earned) / stars_possible)
                          : 1.0;
    // The fill starts one unit to the right of its backing and is at most 1.96 wide against 2,
    // which leaves a rim. With 54 of 108 stars the width is 1.96 * 0.5 = 0.98.
    progress_fill = frame(e, "step_rect.png", {cx - 42, cy + 123 + tall});
    progress_fill->setAnchor({0, 0.5f});
    screen::set_bar_fill(*progress_fill, static_cast<float>(1.96 * fraction), 1.3f);
    progress_fill->setColor(hx("00ff80"));
    addChild(progress_fill, 1001);
    char text[32];
    std::snprintf(text, sizeof text, "%d / %d", stars_earned, stars_possible);
    progress_label = label(e, text, "HelveticaNeue-Light", 8, {cx, cy + 123 + tall});
    progress_label->setColor(hx("111111"));
    addChild(progress_label, 1002);
    // The stored total is refreshed from the tiers just read each time the screen is built.
    e.store().setInt(profile::kTrackChallenge, stars_earned);
    e.store().flush();

    // This square is the touch area for both play and unlock. It sits 58 below the centre, where
    // the panel's buttons come to rest, and stays in place while the panel moves, so it may only
    // be consulted when the panel is open.
    play_area = frame(e, "square.png", {cx, cy - 58});
    play_area->setScale(1.5f, 0.8f);
    play_area->setOpacity(1);
    addChild(play_area, -1);
    build_panel();
    // At z-order 20 the cover darkens the background and the list (10) but not the bars (199), the
    // title (1000) or the panel (5000). It starts opaque and fades out, so the list fades in.
    fade_cover = frame(e, "square.png", center, 20);
    fade_cover->setColor(hx("000000"));
    fade_cover->setOpacity(255);
    fade_cover->runAction(act::fadeTo(0.5f, 0));
    addChild(fade_cover, 20);
    return true;
}

void ChallengeLayer::build_fixed() {
    auto& e = engine();
    const float cx = center.x, cy = center.y;
    auto bg = frame(e, "square.png", center, 20);
    bg->setColor(hx("191919"));
    addChild(bg, 0);
    // First the bottom bar, then the top one. Each is anchored on the edge that faces the list, so
    // its scale makes it grow outward. The gap between them, from cy - 125 - tall to cy + 105 +
    // tall, is exactly the window of the scroll view, and their higher z-order hides whatever
    // passes beyond it.
    for (int top = 0; top < 2; ++top) {
        auto bar = frame(e, "square.png", {cx, top ? cy + 105 + tall : cy - 125 - tall});
        bar->setAnchor({0.5f, top ? 0.0f : 1.0f});
        bar->setScale(10, 4);
        bar->setColor(hx("222222"));
        addChild(bar, 199);
        // The hairline is a child in the bar's own coordinates: at 0 on the top bar and at full
        // height on the bottom bar, which is the edge facing the list in both cases.
        auto line = frame(e, "square.png", {0, top ? 0.0f : bar->contentSize().height});
        line->setAnchor({0, 0});
        line->setScale(1, 0.02f);
        line->setOpacity(48);
        bar->addChild(line, 1);
    }
    auto* lm = LanguageManager::getInstance(engine());
    // The title picture holds English text, so other languages, and a missing language manager,
    // get a label instead.
    if (lm && lm->is_english()) {
        auto title = image(e, "txt_challenges.png", {cx, cy + 143 + tall});
        title->setScale(1, 1.1f);
        title->setColor(hx("00ffff"));
        addChild(title, 1000);
    } else {
        auto title = label(e, text_of(engine(), "lb_challenges"), "HelveticaNeue-CondensedBold", 14,
                           {cx, cy + 143 + tall});
        title->setColor(hx("00ffff"));
        addChild(title, 1000);
    }
    close_button = image(e, "b_close.png", {cx + 75, cy + 143 + tall}, 0.5f);
    addChild(close_button, 1000);
}

void ChallengeLayer::init_scroll_levels() {
    auto& e = engine();
    auto& st = e.store();
    // The window is 230 high plus the extra height on both sides. Centred 10 below the middle, it
    // fills the gap between the two bars; a change to either needs the same change in
    // build_fixed().
    auto view = eng::ScrollView::create(e, {kListWidth, kListHeight + 2 * tall},
                                        {kListWidth, kInnerHeight});
    view->setAnchor({0.5f, 0.5f});
    view->setPosition(center.x, center.y - 10);
    view->setBounceEnabled(true);
    view->setScrollBarEnabled(false);
    addChild(view, 10);
    list = view;
    list_inner = view->inner()->ptr();

    const int cohort = st.getInt(profile::kMixpanelCohort);
    const bool premium = cohort == profile::cohort::kPremiumChallenges;
    const char* headers[] = {"lb_easy", "lb_medium", "lb_hard"};
    // Distances of the headings from the top of the inner area, each in the gap that
    // tile_position() leaves. The second heading is at 1150 - 295 = 855, between the tile rows at
    // 900 and 800.
    const float drops[] = {20, 295, 575, 855};
    // The fourth heading exists only for the premium cohort. The headers array has three entries,
    // so the index is checked before it is used.
    for (int i = 0; i < (premium ? 4 : 3); ++i) {
        auto h = label(e, i < 3 ? text_of(engine(), headers[i]) : text_of(engine(), "lb_premium"),
                       "HelveticaNeue-Medium", 12, {80, kInnerHeight - drops[i]});
        h->setUnderline(true);
        list_inner->addChild(h, 100);
    }
    auto footer = label(e, text_of(engine(), "lb_more_challenges_coming_soon"),
                        "HelveticaNeue-Thin", 10, {80, 30});
    footer->setColor(hx("aaaaaa"));
    footer->setUnderline(true);
    list_inner->addChild(footer, 100);

    catalogue::Catalogue cat = catalogue::read(e);
    const auto& entries = cat.challenges.asVector();
    auto* lm = LanguageManager::getInstance(engine());
    // The position in the catalogue is the challenge's identity: the same k is used for the stored
    // tier, the unlock key, the node tags and the saved level. Reordering the entries would attach
    // a player's progress to other challenges.
    for (int k = 0; k < static_cast<int>(entries.size()); ++k) {
        ::challenge::Definition d = ::challenge::definition_from(entries[k]);
        // Each entry has three tiers, so 36 entries make 108 possible stars.
        stars_possible += 3;
        challenge rec;
        rec.best = profile::challengeTierOf(st, k);
        // Without a language manager the text from the catalogue is shown as it is.
        rec.desc = lm ? lm->getStringForKey(d.desc) : d.desc;
        rec.difficulty = d.difficulty;
        rec.reward = d.reward;
        rec.challenge_type = d.challenge_type_text;
        rec.locked =
            premium && k > 35 && st.getInt(profile::challengePremiumUnlocked(k)) == 0 ? 1 : 0;
        // The tile has to be built before the two lookups by tag, which find nodes that
        // build_tile() has just added. The record is moved into the vector last, after its tier
        // has been added to the total.
        build_tile(k, rec, cohort);
        rec.button = list_inner->childByTag(k);
        rec.marker = list_inner->childByTag(-1000 - k);
        stars_earned += rec.best;
        challenges.push_back(std::move(rec));
    }
}

void ChallengeLayer::build_tile(int k, const challenge& rec, int cohort) {
    auto& e = engine();
    const bool premium = cohort == profile::cohort::kPremiumChallenges;
    Vec2 p = ::challenge::tile_position(k, premium);
    auto button = eng::Button::create(e, "frame_hollow.png");
    button->setPosition(p.x, p.y + 5);
    button->setScale(0.7f);
    // The callback takes the index from the button's tag, so the tag given below must stay equal
    // to k. It acts when the touch ends, not when it starts.
    button->setCallback([this](eng::Button* b, eng::TouchPhase phase) {
        if (phase == eng::TouchPhase::Ended) on_tile(b->tag());
    });
    // The layers of a tile, from back to front, are the marker at 90, the button at 109, the
    // coloured face at 110, and the number and stars at 120.
    list_inner->addChild(button, 109, k);
    auto face = frame(e, "frame_back.png", {p.x, p.y + 5}, 0.7f);
    face->setColor(hx(::challenge::tile_color(rec.difficulty, k, premium)));
    list_inner->addChild(face, 110);
    char text[16];
    std::snprintf(text, sizeof text, "%d", k + 1);
    auto number = label(e, text, "KohinoorTelugu-Light", 20, {p.x, p.y + 5});
    number->setColor(hx("000000"));
    list_inner->addChild(number, 120);
    auto marker = frame(e, "circle.png", {p.x, p.y - 15});
    marker->setScale(1.6f, 0.5f);
    marker->setColor(hx(rec.best >= 1 ? "ffd100" : "aaaaaa"));
    // Markers carry a tag of their own so the record can find them.
    list_inner->addChild(marker, 90, -1000 - k);
    // Stars light up in the order centre, left, right. A tier of 2 lights the centre and left ones
    // and leaves the right one grey.
    const Vec2 spots[3] = {{p.x, p.y - 8}, {p.x - 12, p.y - 6}, {p.x + 12, p.y - 6}};
    for (int i = 0; i < 3; ++i) {
        bool lit = rec.best >= i + 1;
        auto star = frame(e, lit ? "star_color.png" : "star_grey.png", spots[i], 0.4f);
        // Stars still to earn are dark, so they show on the light tiles too.
        if (!lit) star->setColor(hx("3a3a3a"));
        star->setOpacity(lit ? 255 : 200);
        list_inner->addChild(star, 120);
    }
}

void ChallengeLayer::build_panel() {
    auto& e = engine();
    // The closed state is 1000 units below the centre at opacity 128. Any value but 255 would read
    // as closed; close_panel() returns the panel to these same two values.
    panel = image(e, "popup_back.png", {center.x, center.y - 1000});
    panel->setColor(hx("191919"));
    panel->setOpacity(128);
    addChild(panel, 5000);
    const float w = panel->contentSize().width, h = panel->contentSize().height;
    auto face = image(e, "popup_back.png", {w / 2, h / 2});
    face->setOpacity(225);
    face->setScale(1.03f, 1.02f);
    panel->addChild(face, -1);
    panel->addChild(image(e, "b_close.png", {w / 2 + 53, h / 2 + 76}, 0.7f), 30);
    panel->addChild(label(e, text_of(engine(), "lb_challenge"), "HelveticaNeue-Medium", 10,
                          {w / 2, h / 2 + 60}),
                    0);
    // The tier line keeps below the heading, whose faces for Chinese and Japanese are tall.
    tier_label = label(e, "", "HelveticaNeue-Medium", 5, {w / 2, h / 2 + 48});
    panel->addChild(tier_label, 0);
    number_label = label(e, "1", "KohinoorTelugu-Light", 20, {w / 2, h / 2 + 33});
    panel->addChild(number_label, 0);
    // The goal keeps to the room between the number and the reward caption: a long one
    // shrinks rather than run into either.
    goal_label = label(e, "Get a high score of 4000 or more", "HelveticaNeue-Medium", 8,
                       {w / 2, h / 2 + 8.5f}, {100, 23});
    goal_label->setColor(hx("ffb400"));
    panel->addChild(goal_label, 0);
    panel->addChild(
        label(e, text_of(engine(), "lb_reward"), "HelveticaNeue-Thin", 10, {w / 2, h / 2 - 10}),
        10);
    // Anchored at its left end, so select_challenge() can set text and star side by side once the
    // width of the text is known.
    reward_label = label(e, "50", "HelveticaNeue-Medium", 12, {w / 2, h / 2 - 30});
    reward_label->setAnchor({0, 0.5f});
    reward_label->setAlignment(eng::HAlign::Left, eng::VAlign::Center);
    reward_label->setColor(hx("ffd300"));
    panel->addChild(reward_label, 20);
    reward_star = frame(e, "star_color.png", {w / 2, h / 2 - 30}, 0.5f);
    panel->addChild(reward_star, 20);
    tick = frame(e, "check.png", {w / 2, h / 2 - 30}, 0.65f);
    panel->addChild(tick, 10);

    play_button = image(e, "b_rectangle_rounded.png", {w / 2, h / 2 - 58}, 0.7f);
    play_button->setColor(hx("00a7de"));
    const float bw = play_button->contentSize().width, bh = play_button->contentSize().height;
    auto shadow = image(e, "b_rectangle_rounded.png", {bw / 2 + 2, bh / 2 - 2});
    shadow->setColor(hx("000000"));
    shadow->setOpacity(32);
    play_button->addChild(shadow, -1);
    play_button->addChild(
        label(e, text_of(engine(), "lb_play"), "HelveticaNeue-Bold", 13, {bw / 2, bh / 2}), 1);
    // This pulse runs for as long as the button lives, so other code must stop single actions on
    // the button rather than all of them.
    play_button->runAction(pulse());
    panel->addChild(play_button, 10);

    // The unlock button, its caption and its price share the place of the play button and stay at
    // opacity 0 until a locked challenge is selected.
    unlock_button = image(e, "b_unlocknow.png", {w / 2, h / 2 - 58}, 0.8f);
    unlock_button->setOpacity(0);
    panel->addChild(unlock_button, 11);
    unlock_label = label(e, text_of(engine(), "lb_unlock_to_play"), "HelveticaNeue-Bold", 6,
                         {w / 2, h / 2 - 58 - 8});
    // The limit is the button's drawn width, at its scale of 0.8, less a margin of 4. A picture
    // 100 wide would give 100 * 0.8 - 4 = 76.
    unlock_label->setMaxWidth(unlock_button->contentSize().width * 0.8f - 4);
    unlock_label->setOpacity(0);
    panel->addChild(unlock_label, 12);
    // The price beside the button's star.
    unlock_price = label(e, std::to_string(kUnlockPrice), "HelveticaNeue-Bold", 6.5f,
                         {w / 2 + 19, h / 2 - 58 + 3.5f});
    unlock_price->setMaxWidth(11);
    unlock_price->setOpacity(0);
    panel->addChild(unlock_price, 12);
}

// Fills the panel from record k and opens it. An index outside the list changes nothing, and every
// widget that depends on the challenge is written again, because the panel is reused.
void ChallengeLayer::select_challenge(int k) {
    if (k < 0 || k >= static_cast<int>(challenges.size())) return;
    selected = k;
    // The list jumps aside at once, which takes its tiles out from behind the panel; close_panel()
    // brings it back.
    list->setPosition(center.x + 1000, center.y - 10);
    fade_cover->stopAllActions();
    fade_cover->runAction(act::fadeTo(0.2f, 255));
    // A closing slide and fade may still be running and would pull the panel down or dim it again.
    // Opacity goes to 255 at once, so the panel counts as open before it has arrived.
    panel->stopAllActions();
    panel->setOpacity(255);
    panel->runAction(act::easeSineOut(act::moveTo(0.2f, center)));
    const challenge& rec = challenges[k];
    goal_label->setString(rec.desc);
    char text[16];
    std::snprintf(text, sizeof text, "%d", k + 1);
    number_label->setString(text);
    // Fades left over from an unlock are stopped first, or they would overwrite the opacities set
    // here.
    unlock_button->stopAllActions();
    unlock_label->stopAllActions();
    unlock_button->setOpacity(rec.locked ? 255 : 0);
    unlock_label->setOpacity(rec.locked ? 255 : 0);
    unlock_price->stopAllActions();
    unlock_price->setOpacity(rec.locked ? 255 : 0);
    // One button at a time: a locked challenge shows only its unlock button, which is
    // narrower than the play button it takes the place of.
    if (show_play) play_button->stopAction(show_play);
    show_play.reset();
    play_button->setVisible(!rec.locked);

    const int t = rec.best;
    // The line names the tier the next win reaches; every selection writes it, so a
    // finished challenge (no next tier) never shows the line of the panel before.
    tier_label->setString(t == 2   ? text_of(engine(), "lb_grandmaster")
                          : t == 1 ? text_of(engine(), "lb_expert")
                                   : "");
    // All three tiers are held: the tick replaces the reward, and there is no next reward to work
    // out.
    if (t > 2) {
        reward_label->setOpacity(0);
        reward_star->setOpacity(0);
        tick->setOpacity(255);
        return;
    }
    reward_label->setOpacity(255);
    reward_star->setOpacity(255);
    tick->setOpacity(0);
    std::snprintf(text, sizeof text, "%d", ::challenge::next_reward(rec.reward, t));
    reward_label->setString(text);
    // Star and amount are centred as a pair, so this must follow setString(), which changes the
    // width. For a text 20 wide the star is 12 left of the middle and the text runs from 2 left to
    // 18 right.
    const float w = panel->contentSize().width, h = panel->contentSize().height;
    const float aw = reward_label->contentSize().width;
    reward_label->setPosition(w / 2 - aw / 2 + 8, h / 2 - 30);
    reward_star->setPosition(w / 2 - aw / 2 - 2, h / 2 - 30);
}

void ChallengeLayer::on_tile(int k) {
    if (panel->opacity() == 255) return;
    screen::play_button_sound(engine());
    select_challenge(k);
}

// --- touches ------------------------------------------------------------------------------

bool ChallengeLayer::on_touch_began(Vec2 world) {
    auto self = ptr();  // a hand-over removes this screen inside the handler
    Vec2 p = convertToNodeSpace(world);
    // With the panel closed only the close button matters here, and it is merely marked as
    // pressed; the action waits for the end of the touch. With the panel open, the play area acts
    // at once, while a touch elsewhere closes the panel when it ends.
    if (panel->opacity() != 255) {
        if (shown(*close_button) && screen::check_button_click(*close_button, p)) {
            pressed = "img_back";
            close_button->setColor(hx("aaaaaa"));
        }
        return true;
    }
    screen::play_button_sound(engine());
    if (screen::check_button_click(*play_area, p)) {
        // The selection is checked before it is used as an index, since close_panel() sets it to
        // -1 while the panel still counts as open for a moment.
        if (selected >= 0 && challenges[selected].locked)
            unlock_selected();
        else
            start_selected();
    } else {
        pressed = "hint_panel";
    }
    return true;
}

void ChallengeLayer::on_touch_moved(Vec2 world) {
    // Sliding off the close button drops the press for good; sliding back on does not restore it.
    if (pressed == "img_back" &&
        !screen::check_button_click(*close_button, convertToNodeSpace(world))) {
        pressed.clear();
        close_button->setColor(hx("f34135"));
    }
}

void ChallengeLayer::on_touch_ended(Vec2 world) {
    auto self = ptr();
    // The name is copied and cleared before acting, so the state is already reset when the screen
    // is left or the panel closes.
    std::string was = pressed;
    pressed.clear();
    if (was == "img_back")
        leave_to_home();
    else if (was == "hint_panel")
        close_panel();
}

void ChallengeLayer::unlock_selected() {
    auto& e = engine();
    auto& st = e.store();
    int star = st.getInt(profile::kStar);
    // A balance equal to the price is enough: 500 stars buy the unlock and leave 0, while 499 only
    // bring up the message.
    if (star < kUnlockPrice) {
        // inside the panel, under its buttons and clear of its border; a long text wraps
        if (auto l = message_.show(*this, text_of(engine(), "lb_not_enough_stars"),
                                   "HelveticaNeue-Light", 6, {center.x, center.y - 80}, 5000))
            l->setBox({118, 0});
        return;
    }
    // The payment and the unlock are both set before the one flush, so they are written out
    // together.
    st.setInt(profile::kStar, star - kUnlockPrice);
    st.setInt(profile::challengePremiumUnlocked(selected), 1);
    st.flush();
    // The record is updated too, since the next touch on the play area reads it and now starts the
    // challenge.
    challenges[selected].locked = 0;
    unlock_button->runAction(act::fadeTo(0.2f, 0));
    unlock_label->runAction(act::fadeTo(0.2f, 0));
    unlock_price->runAction(act::fadeTo(0.2f, 0));
    // the play button comes back as the unlock button has gone
    show_play = play_button->runAction(
        act::sequence({act::delay(0.2f), act::call([](eng::Node* n) { n->setVisible(true); })}));
}

void ChallengeLayer::start_selected() {
    auto& e = engine();
    if (selected < 0) return;
    // The index is in the store before the game is built, as the game is given nothing but the
    // engine. If building fails, the panel stays open and the player can try again.
    e.store().setInt(profile::kChallengeLevel, selected);
    e.store().flush();
    auto game = screens::makeChallengeGame(e);
    if (!game) {
        eng::logLine("the challenge game could not be built");
        return;
    }
    if (parent()) parent()->addChild(game, 100, 10002);
    remove_layer();
}

void ChallengeLayer::close_panel() {
    // Cleared first: the panel keeps opacity 255 for another 0.15 seconds, and a touch on the play
    // area in that time reaches start_selected(), which does nothing for -1.
    selected = -1;
    fade_cover->stopAllActions();
    fade_cover->runAction(act::sequence({act::delay(0.2f), act::fadeTo(0.2f, 0)}));
    // The list returns after 0.2 seconds, just after the panel's fade has ended at 0.15 + 0.04 =
    // 0.19. By then on_tile() no longer takes the panel for open.
    list->runAction(
        act::sequence({act::delay(0.2f), act::moveTo(0.01f, {center.x, center.y - 10})}));
    panel->stopAllActions();
    panel->runAction(act::easeSineIn(act::moveTo(0.2f, {center.x, center.y - 1000})));
    panel->runAction(act::sequence({act::delay(0.15f), act::fadeTo(0.04f, 128)}));
}

// Back closes the challenge panel when it is up, else the screen, as their taps do.
bool ChallengeLayer::onBack() {
    auto self = ptr();  // leaving removes this screen
    // Uses the same opacity test as the touch handlers, so key and taps agree on whether the panel
    // is open.
    if (panel->opacity() == 255) {
        screen::play_button_sound(engine());
        close_panel();
    } else if (shown(*close_button)) {
        leave_to_home();
    }
    return true;
}

void ChallengeLayer::leave_to_home() {
    auto& e = engine();
    screen::play_button_sound(e);
    fade_cover->stopAllActions();
    fade_cover->runAction(act::fadeTo(0.2f, 255));
    close_button->setColor(hx("f34135"));
    std::shared_ptr<eng::Layer> home = screens::makeGameLayer(e);
    // An empty layer stands in when the home screen cannot be built, so the parent still receives
    // a child with tag 1.
    if (!home) home = std::make_shared<eng::Layer>(e);
    if (parent()) parent()->addChild(home, 100, 1);
    remove_layer();
}

void ChallengeLayer::remove_layer() {
    // The local pointer keeps the layer alive to the end of this method even if the parent held
    // the last other reference. Resetting the listener id means a second call does not remove it
    // twice.
    auto self = ptr();
    if (touch_listener_ >= 0) removeTouchListener(touch_listener_);
    touch_listener_ = -1;
    removeFromParent();
}
