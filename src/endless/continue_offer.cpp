// The continue offer: the revive button and its countdown.
#include "endless/continue_offer.h"

#include <cstdio>

#include "platform/action.h"
#include "shell/screen_helpers.h"

namespace act = eng::act;

// Offers a revive for a limited time. build parks the button below the field, show puts it in
// place and starts a one-second timer, and each tick lowers the countdown until the callback set
// with on_run_out is called. That callback has to be set before show.
ContinueOffer::ContinueOffer(eng::Engine& engine, eng::Node& layer, const RunSetup& setup)
    : engine_(engine), layer_(layer), setup_(setup) {}

void ContinueOffer::build() {
    const float cx = setup_.center.x, cy = setup_.center.y;
    revive_button_ = screen::image(engine_, "b_revive.png", {cx, cy - 1000}, 0.8f);
    layer_.addChild(revive_button_, 5000);
    eng::Vec2 rmid = screen::middle_of(*revive_button_);
    countdown_label_ = screen::label(engine_, "5", "HelveticaNeue-Light", 36, {rmid.x, rmid.y + 2});
    revive_button_->addChild(countdown_label_, 1);
}

void ContinueOffer::show() {
    revive_button_->setPosition(setup_.center.x, setup_.center.y + 30);
    layer_.schedule(
        "show_continue_timer", [this](float) { tick(); }, 1.0f);
}

void ContinueOffer::close() {
    layer_.unschedule("show_continue_timer");
    revive_button_->setPosition(setup_.center.x, setup_.center.y - 1000);
}

void ContinueOffer::tick() {
    // From 5, five ticks show 4 down to 0 and the sixth calls run_out_. The timer is not stopped
    // here but in close, so the callback's owner has to see to that.
    --countdown_;
    if (countdown_ < 0) {
        run_out_();
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", countdown_);
    countdown_label_->setString(text);
    countdown_label_->runAction(
        act::sequence({act::scaleBy(0.05f, 1.1f), act::scaleBy(0.05f, 1 / 1.1f)}));
}

bool ContinueOffer::revive_hit(eng::Vec2 p) const {
    // A faded or half-faded button takes no tap; a parked one is out of reach by its position.
    return revive_button_->opacity() == 255 && screen::check_button_click(*revive_button_, p);
}

query::Control ContinueOffer::revive_control() const {
    // It waits far below the field until the offer slides it in.
    query::Control c = query::control_of(revive_button_.get());
    c.live = c.live && revive_button_->position().y > setup_.center.y - 500;
    return c;
}
