#include "challenge/cha_hud.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "platform/action.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::frame;
using screen::hx;
using screen::image;
using screen::label;
namespace act = eng::act;

namespace {
// In play the balance starts at cx - 68 and must end short of the countdown, whose widest
// text ("00.00s") reaches cx - 27: a longer balance shrinks into that room.
constexpr float kBalanceWidth = 36;
constexpr int kGoalPlateOpacity = 200;  // the goal's plate: the balls show through a little
}  // namespace

ChallengeHud::ChallengeHud(eng::Engine& engine, eng::Node& layer, const ChallengeSetup& setup)
    : engine_(engine), layer_(layer), setup_(setup) {}

void ChallengeHud::build(int stars) {
    auto& e = engine_;
    star_balance_ = stars;
    const Vec2 center = setup_.center;
    const float cx = center.x, cy = center.y;
    fade_cover_ = image(e, "background_solid.png", center, 3);
    fade_cover_->setColor(hx("000000"));
    fade_cover_->setOpacity(255);
    fade_cover_->runAction(act::fadeTo(1, 0));
    layer_.addChild(fade_cover_, 4000);
    background_ = image(e, "background_solid.png", center, 3);
    background_->setColor(hx("191919"));
    layer_.addChild(background_, 0);

    status_label_ = label(e, "0", "HelveticaNeue-Light", 16, {cx, cy + 145});
    status_label_->setOpacity(0);
    layer_.addChild(status_label_, 6000);
    back_button_ = image(e, "b_reset.png", {cx + 78, cy + 145}, 0.5f);
    back_button_->setOpacity(0);
    layer_.addChild(back_button_, 200);

    char text[16];
    std::snprintf(text, sizeof text, "%d", star_balance_);
    star_label_ = label(e, text, "HelveticaNeue-Medium", 12, {});
    star_label_->setAnchor({0, 0.5f});
    star_label_->setAlignment(eng::HAlign::Left, eng::VAlign::Center);
    star_label_->setColor(hx("ffd300"));
    star_label_->setMaxWidth(kBalanceWidth, eng::Label::kMinFit);
    layer_.addChild(star_label_, 6000);
    star_icon_ = frame(e, "star_color.png", {}, 0.5f);
    layer_.addChild(star_icon_, 6000);
    place_star_group(false);

    paused_label_ =
        label(e, screen::text_of(e, "lb_paused"), "HelveticaNeue-Light", 16, {cx, cy + 30});
    paused_label_->setColor(hx("fff000"));
    paused_label_->setOpacity(0);
    layer_.addChild(paused_label_, 5000);
    resume_label_ =
        label(e, screen::text_of(e, "lb_resume_help"), "HelveticaNeue-light", 10, {cx, cy - 100});
    resume_label_->setOpacity(0);
    layer_.addChild(resume_label_, 5000);

    // The goal stays readable until a few seconds into play.
    goal_label_ = label(e, setup_.goal_text, "HelveticaNeue-Light", 8, {cx, cy - 80}, {130, 60});
    layer_.addChild(goal_label_, 200);
    // A dark plate under it keeps it readable over the balls (the golden cannon's stream runs
    // straight through it from the first frame).
    const eng::Rect goal_rect = goal_label_->textRect();
    goal_plate_ = frame(e, "square_rounded.png",
                        {cx - 65 + goal_rect.origin.x + goal_rect.size.width / 2,
                         cy - 110 + goal_rect.origin.y + goal_rect.size.height / 2});
    goal_plate_->setScale((goal_rect.size.width + 8) / 32, (goal_rect.size.height + 4) / 32);
    goal_plate_->setColor(hx("191919"));
    goal_plate_->setOpacity(kGoalPlateOpacity);
    layer_.addChild(goal_plate_, 199);
}

void ChallengeHud::build_ball_count() {
    auto& e = engine_;
    const Vec2 center = setup_.center;
    char ballFrame[32];
    std::snprintf(ballFrame, sizeof ballFrame, "ball%d.png", setup_.ball_index);
    ball_icon_ = frame(e, ballFrame, {center.x - 4, center.y - 114}, 0.16f);
    layer_.addChild(ball_icon_, 91);
    ball_count_label_ = label(e, "0", "HelveticaNeue-Light", 7, {center.x + 2, center.y - 114});
    ball_count_label_->setAnchor({0, 0.5f});
    layer_.addChild(ball_count_label_, 91);
}

// Centred over the field before play; at the left of the top bar in play.
void ChallengeHud::place_star_group(bool inPlay) {
    const float cx = setup_.center.x, cy = setup_.center.y;
    if (inPlay) {
        star_icon_->setPosition(cx - 79, cy + 145);
        star_label_->setPosition(cx - 68, cy + 144);
        return;
    }
    const float w = star_label_->contentSize().width;
    star_label_->setPosition(cx - w / 2 + 5, cy + 144);
    star_icon_->setPosition(cx - w / 2 - 5, cy + 145);
}

void ChallengeHud::show_ball_count(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    ball_count_label_->setString(text);
}

void ChallengeHud::show_counter(const std::string& text) {
    if (!text.empty()) status_label_->setString(text);
    status_label_->setOpacity(255);
    // The countdown and the goal counter take the top centre from the start: the balance
    // waits beside them where play puts it.
    place_star_group(true);
}

void ChallengeHud::start_play() {
    const Vec2 center = setup_.center;
    back_button_->runAction(act::fadeTo(0.2f, 255));
    star_icon_->runAction(act::moveTo(0.2f, {center.x - 79, center.y + 145}));
    star_label_->runAction(act::moveTo(0.2f, {center.x - 68, center.y + 144}));
    star_label_->setString(screen::short_count(star_balance_));  // beside the countdown
    goal_label_->runAction(act::sequence({act::delay(5), act::fadeTo(0.2f, 0)}));
    goal_plate_->runAction(act::sequence({act::delay(5), act::fadeTo(0.2f, 0)}));
}

void ChallengeHud::show_paused() {
    paused_label_->runAction(act::fadeTo(0.2f, 255));
    resume_label_->runAction(act::fadeTo(0.2f, 255));
    fade_cover_->stopAllActions();
    fade_cover_->runAction(act::fadeTo(0.2f, 48));
}

void ChallengeHud::hide_paused() {
    for (eng::Node* n : {static_cast<eng::Node*>(paused_label_.get()),
                         static_cast<eng::Node*>(resume_label_.get()),
                         static_cast<eng::Node*>(fade_cover_.get())}) {
        n->stopAllActions();
        n->runAction(act::fadeTo(0.2f, 0));
    }
}

void ChallengeHud::dim_for_result() {
    fade_cover_->stopAllActions();
    fade_cover_->runAction(act::fadeTo(0.3f, 128));
}

void ChallengeHud::pay(int reward) {
    auto& st = engine_.store();
    // From the stored balance: a video may have paid stars during the game.
    star_balance_ =
        static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{st.getInt(profile::kStar)} + reward));
    st.setInt(profile::kStar, star_balance_);
    // The tier of this win is already stored; the stars it paid must survive too.
    st.flush();
    star_label_->setString(screen::short_count(star_balance_));
    star_label_->runAction(act::sequence({act::easeSineOut(act::scaleBy(0.3f, 1.1f)),
                                          act::easeSineIn(act::scaleTo(0.3f, 0.9090909f))}));
}
