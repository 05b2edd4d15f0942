/*
 * Builds the nodes of the result panel up front, parked far below the centre, then reshapes them
 * for a win or a loss once the game is decided. build must run first, since the other methods use
 * its nodes unchecked. The game layer then calls rise, show_won or show_lost, and reveal, in that
 * order. Opacity doubles as state: the close mark at 255 opens the panel to touches, and the retry
 * area at 255 marks a lost game.
 */
#include "challenge/cha_result.h"

#include <cstdio>

#include "platform/action.h"
#include "shell/screen_helpers.h"

using screen::hx;
using screen::label;
using screen::text_of;
namespace act = eng::act;

namespace {

// Makes a new action per call, so the nodes in reveal do not share one. The delay and the fade add
// up to the 1.5 s before the panel takes touches.
eng::ActionPtr reveal_later() {
    return act::sequence({act::delay(1), act::fadeTo(0.5f, 255)});
}

}  // namespace

ResultPanel::ResultPanel(eng::Engine& engine, eng::Node& layer, const ChallengeSetup& setup)
    : engine_(engine), layer_(layer), setup_(setup) {}

void ResultPanel::build() {
    auto& e = engine_;
    const eng::Vec2 center = setup_.center;
    panel_ = eng::Sprite::createWithImage(e, "popup_back.png");
    panel_->setPosition(center.x, center.y - 1000);
    panel_->setColor(hx("191919"));
    panel_->setOpacity(128);
    layer_.addChild(panel_, 5000);
    const float w = panel_->contentSize().width, h = panel_->contentSize().height;
    // The same image again, centred but 3% wider and 2% taller, so it reaches a little past the
    // panel's edges.
    auto face = eng::Sprite::createWithImage(e, "popup_back.png");
    face->setPosition(w / 2, h / 2);
    face->setOpacity(225);
    face->setScale(1.03f, 1.02f);
    panel_->addChild(face, -1);
    close_mark_ = eng::Sprite::createWithImage(e, "b_close.png");
    close_mark_->setPosition(w / 2 + 53, h / 2 + 76);
    close_mark_->setScale(0.7f);
    close_mark_->setOpacity(0);
    panel_->addChild(close_mark_, 30);

    // Challenge numbers count from 0 and are shown from 1. A text too long for the buffer is cut,
    // not overrun.
    char text[96];
    std::snprintf(text, sizeof text, "%s %d", text_of(e, "lb_challenge").c_str(),
                  setup_.challenge_number + 1);
    heading_label_ = label(e, text, "HelveticaNeue-Medium", 10, {w / 2, h / 2 + 60});
    panel_->addChild(heading_label_, 10);
    tier_label_ = label(e, "", "HelveticaNeue-Medium", 6, {w / 2, h / 2 + 50});
    panel_->addChild(tier_label_, 10);
    result_label_ =
        label(e, text_of(e, "lb_passed"), "KohinoorTelugu-Light", 20, {w / 2, h / 2 + 35});
    panel_->addChild(result_label_, 10);
    // The goal keeps to the room between the result and the reward caption: a long one
    // shrinks rather than run into either.
    panel_goal_ =
        label(e, setup_.goal_text, "HelveticaNeue-Medium", 8, {w / 2, h / 2 + 8.5f}, {80, 23});
    panel_goal_->setColor(hx("ffb400"));
    panel_->addChild(panel_goal_, 10);
    reward_caption_ =
        label(e, text_of(e, "lb_reward"), "HelveticaNeue-Thin", 10, {w / 2, h / 2 - 10});
    panel_->addChild(reward_caption_, 10);
    std::snprintf(text, sizeof text, "%d", setup_.reward);
    reward_label_ = label(e, text, "HelveticaNeue-Medium", 12, {});
    reward_label_->setAnchor({0, 0.5f});
    reward_label_->setAlignment(eng::HAlign::Left, eng::VAlign::Center);
    reward_label_->setColor(hx("ffd300"));
    // Centres star and number as one group, so the width is read after the text is set. The anchor
    // puts the label's position at its left edge: 20 wide, it runs from w / 2 - 2 to w / 2 + 18,
    // with the star centred at w / 2 - 12.
    const float aw = reward_label_->contentSize().width;
    reward_label_->setPosition(w / 2 - aw / 2 + 8, h / 2 - 30);
    panel_->addChild(reward_label_, 20);
    reward_star_ = eng::Sprite::createWithFrame(e, "star_color.png");
    reward_star_->setPosition(w / 2 - aw / 2 - 2, h / 2 - 30);
    reward_star_->setScale(0.5f);
    panel_->addChild(reward_star_, 20);
    // The tick shares the reward's place and neither is hidden here; show_won or show_lost decides
    // which stays.
    tick_ = eng::Sprite::createWithFrame(e, "check.png");
    tick_->setPosition(w / 2, h / 2 - 30);
    tick_->setScale(0.65f);
    panel_->addChild(tick_, 10);

    panel_button_ = eng::Sprite::createWithImage(e, "b_rectangle_rounded.png");
    panel_button_->setPosition(w / 2, h / 2 - 58);
    panel_button_->setColor(hx("00a7de"));
    panel_button_->setScale(0.7f);
    panel_button_->setOpacity(0);
    // 1.05 times 0.952381 is 1, so the two relative scales cancel and the pulse does not drift
    // from 0.7.
    panel_button_->runAction(
        act::repeatForever(act::sequence({act::easeSineInOut(act::scaleBy(1, 1.05f, 0.952381f)),
                                          act::easeSineInOut(act::scaleBy(1, 0.952381f, 1.05f))})));
    panel_->addChild(panel_button_, 10);
    button_label_ = label(e, text_of(e, "lb_back"), "HelveticaNeue-Bold", 13, {w / 2, h / 2 - 58});
    button_label_->setOpacity(0);
    panel_->addChild(button_label_, 10);

    // Hangs under the layer, not the panel, so it stays put at the spot where the button ends up
    // after the rise. Opacity 1 means no retry is on offer.
    retry_area_ = eng::Sprite::createWithFrame(e, "square.png");
    retry_area_->setPosition(center.x, center.y - 58);
    retry_area_->setScale(1.5f, 0.8f);
    retry_area_->setOpacity(1);
    layer_.addChild(retry_area_, -1);
}

void ResultPanel::rise() {
    panel_->setOpacity(255);
    panel_->runAction(act::easeSineOut(act::moveTo(0.2f, setup_.center)));
}

// tier is the one held before this win: 0 leaves the line empty, 1 and 2 name theirs. The result
// text is still "passed" from build.
void ResultPanel::show_won(int tier) {
    auto& e = engine_;
    if (tier >= 3) {
        reward_label_->setOpacity(0);
        reward_star_->setOpacity(0);
        tick_->setOpacity(255);
        return;
    }
    tier_label_->setString(tier == 2   ? text_of(e, "lb_grandmaster")
                           : tier == 1 ? text_of(e, "lb_expert")
                                       : "");
    reward_label_->setOpacity(255);
    reward_star_->setOpacity(255);
    tick_->setOpacity(0);
}

// With the reward row hidden, heading, result and goal move down into its room. Nothing here
// restores the winning layout.
void ResultPanel::show_lost() {
    const float w = panel_->contentSize().width, h = panel_->contentSize().height;
    heading_label_->setPosition(w / 2, h / 2 + 40);
    result_label_->setPosition(w / 2, h / 2 + 10);
    result_label_->setString(text_of(engine_, "lb_failed"));
    panel_goal_->setPosition(w / 2, h / 2 - 20);
    reward_caption_->setOpacity(0);
    reward_label_->setOpacity(0);
    reward_star_->setOpacity(0);
    tick_->setOpacity(0);
    // Turns asks_retry on.
    retry_area_->setOpacity(255);
    button_label_->setString(text_of(engine_, "lb_again"));
}

void ResultPanel::reveal() {
    for (eng::Node* n :
         {static_cast<eng::Node*>(button_label_.get()),
          static_cast<eng::Node*>(panel_button_.get()), static_cast<eng::Node*>(close_mark_.get())})
        n->runAction(reveal_later());
}

// The star hangs under the moving panel, so this gives its place at the moment of the call.
eng::Vec2 ResultPanel::reward_star_point() const {
    return layer_.convertToNodeSpace(reward_star_->worldPosition());
}

bool ResultPanel::asks_retry(eng::Vec2 p) const {
    return retry_area_->opacity() == 255 && screen::check_button_click(*retry_area_, p);
}
