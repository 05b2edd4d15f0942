// The endless game's query: read-only views of the layer's run for the dump, the tests and
// the built-in players.
#include "endless/run_query.h"

#include "endless/phy_game_layer.h"

namespace {

// Block sprites in the block container carry these tags; balls and effects do not.
constexpr int kFirstBlockTag = 100, kLastBlockTag = 999999;

class EndlessRunQuery final : public query::Adapter<RunQuery, PhyGameLayer> {
public:
    using Adapter::Adapter;

    // Names are tried in turn, the run's own controls first. Whatever is left, "gift" or an
    // unknown name alike, goes to the home screen, whose answer is returned unchanged.
    query::Control control(std::string_view name) const override {
        // The offer answers for its own button, unlike the HUD's controls, which are wrapped here.
        if (name == "revive") return screen_.continue_offer().revive_control();
        if (name == "skip") return query::control_of(screen_.hud().help_label().get());
        if (name == "pause") return query::control_of(screen_.hud().pause_button().get());
        if (name == "multiplier") return query::control_of(screen_.hud().multiplier_button().get());
        if (name == "restart") return query::control_of(screen_.hud().restart_button().get());
        return screen_.home_screen().control(name);
    }

    RunState run_state() const override { return screen_.run_state(); }
    int second_chance_state() const override { return screen_.second_chance_state(); }
    int score() const override { return screen_.board().score(); }
    int ball_count() const override { return screen_.board().ball_count(); }
    int blocks_broken() const override { return screen_.board().blocks_broken(); }

    eng::Vec2 center() const override { return screen_.setup().center; }
    eng::Size visible() const override { return screen_.setup().visible; }
    eng::Vec2 launch_point() const override { return screen_.setup().launch_point; }
    // Without a barrel the result is 0, the same as a cannon pointing straight up, so a reader
    // cannot tell the two apart.
    float cannon_angle() const override {
        return screen_.barrel() ? screen_.barrel()->rotation() : 0.f;
    }

    // Walks the container's children in their own order, which the result keeps. With no container
    // yet the list is empty.
    std::vector<eng::Vec2> shown_blocks() const override {
        std::vector<eng::Vec2> out;
        const eng::NodePtr& container = screen_.board().container();
        if (!container) return out;
        for (const auto& child : container->children()) {
            // Both ends of the tag range count as blocks: 100 is kept, 99 is skipped. A hidden
            // block is left out even though it is still a child.
            if (child->tag() < kFirstBlockTag || child->tag() > kLastBlockTag || !child->visible())
                continue;
            // A child's own position is relative to the container, so it goes through world space
            // into the layer's space, the one the other geometry here uses.
            out.push_back(screen_.convertToNodeSpace(child->worldPosition()));
        }
        return out;
    }

    // Undoes the last conversion in shown_blocks(), so a centre from that list can be passed in to
    // get the point to touch.
    eng::Vec2 to_world(eng::Vec2 p) const override { return screen_.convertToWorldSpace(p); }
};

}  // namespace

std::unique_ptr<RunQuery> make_run_query(const PhyGameLayer& game) {
    return std::make_unique<EndlessRunQuery>(game);
}
