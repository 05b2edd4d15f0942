// What the built-in player reads off the running scene; shared by its endless play and
// its tour. Main thread only, like the scene itself.
#pragma once

#include "platform/layer.h"
#include "platform/node.h"

namespace host::autoplay {

// Frames a screen is left alone before its buttons are tapped: its entrance animations
// must be over for a button to take the tap.
constexpr int kOverlaySettle = 45;

// A control takes touches only while it is fully opaque.
inline bool shown(const eng::Node* n) {
    return n && n->visible() && n->opacity() == 255;
}

// The running screen of class T among the scene's children, or null.
template <class T>
T* findLayer(eng::Scene& scene) {
    for (const auto& child : scene.children()) {
        if (auto* layer = dynamic_cast<T*>(child.get()); layer && layer->isRunning()) return layer;
    }
    return nullptr;
}

}  // namespace host::autoplay
