// The focus ring: keyboard and gamepad play reach a screen's buttons through it. The
// buttons are the named controls of the top-most screen's query (and the cells of its
// lists), in reading order: top to bottom, and left to right within a row. A ring drawn
// over the scene marks the focused one; acting on it taps it through the touch path, as
// a finger would.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/layer.h"

namespace host {

struct FocusTarget {
    std::string name;  // the control's name, or "cell<k>" / "tile<k>" for a list entry
    eng::Vec2 world;   // where a finger taps it, in scene space
    eng::Size size;    // its box, in scene units (0 x 0: unknown)
};

// The top-most screen of the scene that others may read (the one a tap reaches first).
const eng::Node* topScreen(const eng::Scene& scene);
// The live controls of the top-most readable screen of the scene, in reading order.
std::vector<FocusTarget> focusTargets(const eng::Scene& scene);

class FocusRing {
public:
    explicit FocusRing(eng::Engine& engine);
    ~FocusRing();

    // Moves the focus `step` targets on in reading order (wrapping); the first move on a
    // screen shows the ring on its first target (or its last, going back). False when the
    // screen has nothing to focus.
    bool move(int step);
    // The focused target while it is live on the screen it was chosen on.
    std::optional<FocusTarget> current() const;
    bool shown() const { return current().has_value(); }
    // Hides the ring (the mouse took over).
    void clear();
    // Once a frame: the ring follows its target, and goes when the target or its screen does.
    void refresh();

private:
    eng::Scene* scene() const;
    const eng::Node* topScreen() const;
    void place(const FocusTarget& target);

    eng::Engine& engine_;
    const eng::Node* screen_ = nullptr;  // the screen the focus was chosen on
    std::string name_;
    eng::NodePtr ring_;
};

}  // namespace host
