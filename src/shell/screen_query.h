// What a screen lets the rest of the program read. The state dump, the tests and the
// built-in players see a screen only through these interfaces, never through its members:
// a screen is free to keep its state as it likes. A screen that others read derives from
// Readable beside eng::Layer and hands out its query object, an implementation of
// ScreenQuery or of an interface built on it (endless/run_query.h, ...).
//
// Controls are named ("close", "play", "revive", ...). A player taps a control at its
// world position, through the engine's touch path, only while it is live. Main thread only.
#pragma once

#include <cmath>
#include <string_view>

#include "platform/layer.h"

namespace query {

struct Control {
    bool live = false;  // visible and fully opaque, and in its place: a tap reaches it now
    eng::Vec2 world{};  // where a finger taps it, in scene space
    eng::Size size{};   // its box as drawn, in scene units (0 x 0 when it has none)
};

class ScreenQuery {
public:
    virtual ~ScreenQuery() = default;
    // The screen's node, for the readers that tell one screen from the next.
    virtual const eng::Node& screen_node() const = 0;
    // The named control. One the screen does not have (or not now) comes back not live.
    virtual Control control(std::string_view name) const = 0;
};

// The base of a screen's query: it reads the screen it was made for, whose node it is.
template <class Interface, class Screen>
class Adapter : public Interface {
public:
    explicit Adapter(const Screen& screen) : screen_(screen) {}
    const eng::Node& screen_node() const override { return screen_; }

protected:
    const Screen& screen_;
};

// A screen that others may read.
class Readable {
public:
    virtual ~Readable() = default;
    virtual const ScreenQuery& query() const = 0;
};

// The query of the running screen of the scene that answers to the interface T, or null.
template <class T>
const T* find(const eng::Scene& scene) {
    for (const auto& child : scene.children()) {
        if (!child->isRunning()) continue;
        if (auto* readable = dynamic_cast<const Readable*>(child.get()))
            if (auto* q = dynamic_cast<const T*>(&readable->query())) return q;
    }
    return nullptr;
}

// The query of a node that is a readable screen of kind T, or null.
template <class T>
const T* query_of(const eng::Node& node) {
    auto* readable = dynamic_cast<const Readable*>(&node);
    return readable ? dynamic_cast<const T*>(&readable->query()) : nullptr;
}

// A control made from a node: live while it is shown at full opacity.
inline Control control_of(const eng::Node* node) {
    if (!node) return {};
    eng::Affine w = node->nodeToWorldTransform();
    eng::Size box = node->contentSize();
    float sx = std::sqrt(w.a * w.a + w.b * w.b), sy = std::sqrt(w.c * w.c + w.d * w.d);
    return {node->visible() && node->opacity() == 255,
            node->worldPosition(),
            {box.width * sx, box.height * sy}};
}

}  // namespace query
