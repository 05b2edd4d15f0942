// Small building blocks shared by the progression screens: placing a node, the transient
// message, the hand-over to a fresh game layer and the store link.
#pragma once

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "platform/touch.h"
#include "shell/screen_helpers.h"

namespace progression {

// The game's page in the platform's app store, opened by the rating prompt. One place
// only, so a port to another store changes one line.
inline constexpr const char* kStoreLink =
    "https://play.google.com/store/apps/details?id=com.varnello.game";

// Places a node the shared makers (screen::frame, image, label) do not build, such as a
// list, a widget button or a boxed label: position, scale, z-order inside `parent`.
void put(eng::Node& parent, const eng::NodePtr& node, eng::Vec2 at, int z, float sx = 1,
         float sy = 1);

// A system-font message shown for 1 s, faded out in 0.2 s and removed; it takes the place of
// the message still on screen from the same slot.
std::shared_ptr<eng::Label> showMessage(screen::MessageSlot& slot, eng::Node& parent,
                                        const std::string& text, eng::Vec2 at, int z);

// Leaves a screen for a fresh home screen: a new game layer (tag 1, z 100) goes into the
// screen's parent, the listener `listenerId` is removed and the screen leaves the tree.
// Call it last in a callback: the screen may be gone afterwards unless the caller holds
// a reference.
void handOverToGame(eng::Layer& screen, int listenerId);

// The touch in the screen's own space.
eng::Vec2 localPoint(const eng::Node& screen, const eng::Touch& touch);

// "%d" of an integer.
std::string num(int value);

}  // namespace progression
