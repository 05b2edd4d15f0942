// The plumbing both game layers share: making a layer that sets itself up, hearing the
// touches, and following the finger with the cannon. A game layer keeps its own rules;
// these only save it the wiring.
#pragma once

#include <memory>

#include "platform/layer.h"
#include "platform/touch.h"
#include "play/play_rules.h"

namespace play {

// A button or label takes a tap only while it is fully shown.
inline bool shown(const eng::Node& n) {
    return n.opacity() == 255;
}

// Makes a layer of type L and runs its set-up step (a member that may be private: the
// layer's own create() passes it); nullptr when the set-up fails.
template <class L>
std::shared_ptr<L> create_layer(eng::Engine& engine, bool (L::*init)()) {
    auto layer = std::make_shared<L>(engine);
    if (!((*layer).*init)()) return nullptr;
    return layer;
}

// Registers the layer's on_touch_began/moved/ended (a cancel ends the touch) at the game
// layers' priority; returns the listener id.
template <class L>
int listen_for_touches(L& layer) {
    eng::TouchHandlers h;
    h.began = [&layer](const eng::Touch& t) { return layer.on_touch_began(t.location); };
    h.moved = [&layer](const eng::Touch& t) { layer.on_touch_moved(t.location); };
    h.ended = [&layer](const eng::Touch& t) { layer.on_touch_ended(t.location); };
    h.cancelled = [&layer](const eng::Touch& t) { layer.on_touch_ended(t.location); };
    return layer.addTouchListener(8, h);
}

// While the layer is on stage, the app going to the background calls its on_background().
// From onEnter: registers once (id, -1 when none, keeps the registration); the listener
// holds the layer weakly.
template <class L>
void listen_for_background(L& layer, int& id) {
    if (id >= 0) return;
    std::weak_ptr<L> weak = std::static_pointer_cast<L>(layer.shared_from_this());
    id = layer.engine().addLifeCycleListener([weak](bool toBackground) {
        if (auto self = weak.lock(); self && toBackground) self->on_background();
    });
}
// From onExit.
inline void stop_listening_for_background(eng::Engine& engine, int& id) {
    if (id >= 0) engine.removeLifeCycleListener(id);
    id = -1;
}

// A touch moved to `world` (scene space): true with the cannon's new angle when the aim of
// the layer follows it.
inline bool follow_aim(Aim& aim, const eng::Node& layer, eng::Vec2 world, eng::Vec2 launch,
                       float cx, float& angle) {
    return aim.move(layer.convertToNodeSpace(world), launch, cx, angle);
}

}  // namespace play
