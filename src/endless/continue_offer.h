// The continue offer of the endless game: at the first death of a run the revive button
// slides in with a countdown from 5; a tap on it asks for the continue video, and the
// countdown running out gives the run up. A plain part of the game layer; the layer's
// state steps show it, park it and take its result.
#pragma once

#include <functional>
#include <memory>

#include "endless/run_setup.h"
#include "platform/label.h"
#include "platform/sprite.h"
#include "shell/screen_query.h"

class ContinueOffer {
public:
    ContinueOffer(eng::Engine& engine, eng::Node& layer, const RunSetup& setup);
    // Called when the countdown runs out.
    void on_run_out(std::function<void()> fn) { run_out_ = std::move(fn); }

    // The revive button and its countdown, parked far below the field.
    void build();
    // The offer opens: the button slides in and the countdown ticks every second.
    void show();
    // The offer closes (its countdown stops; the button parks).
    void close();

    bool revive_hit(eng::Vec2 p) const;
    // Live once the button has slid in.
    query::Control revive_control() const;
    int countdown() const { return countdown_; }
    const std::shared_ptr<eng::Sprite>& revive_button() const { return revive_button_; }
    const std::shared_ptr<eng::Label>& countdown_label() const { return countdown_label_; }

private:
    void tick();

    eng::Engine& engine_;
    eng::Node& layer_;
    const RunSetup& setup_;
    std::function<void()> run_out_;
    int countdown_ = 5;
    std::shared_ptr<eng::Sprite> revive_button_;
    std::shared_ptr<eng::Label> countdown_label_;
};
