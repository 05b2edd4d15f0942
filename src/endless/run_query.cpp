// The endless game's query: read-only views of the layer's run for the dump, the tests and
// the built-in players.
#include "endless/run_query.h"

#include "endless/phy_game_layer.h"

namespace {

// Block sprites in the block container carry these tags; balls and effects do not.
constexpr int kFirstBlockTag = 100, kLastBlockTag = 999999;

class EndlessRunQuery final : public RunQuery {
public:
    explicit EndlessRunQuery(const PhyGameLayer& game) : game_(game) {}

    const eng::Node& screen_node() const override { return game_; }

    query::Control control(std::string_view name) const override {
        if (name == "pop_up") return query::control_of(game_.pop_up_panel.get());
        if (name == "revive") {
            // It waits far below the field until the offer slides it in.
            query::Control c = query::control_of(game_.revive_button.get());
            c.live = c.live && game_.revive_button->position().y > game_.center.y - 500;
            return c;
        }
        if (name == "skip") return query::control_of(game_.help_label.get());
        if (name == "customize") return query::control_of(game_.customize_button.get());
        if (name == "gift") return query::control_of(game_.gift_button.get());
        if (name == "challenge") return query::control_of(game_.challenge_button.get());
        return {};
    }

    RunState run_state() const override { return game_.run_state(); }
    int second_chance_state() const override { return game_.second_chance_state(); }
    int score() const override { return game_.score; }
    int ball_count() const override { return game_.ball_count; }
    int blocks_broken() const override { return game_.blocks_broken; }

    eng::Vec2 center() const override { return game_.center; }
    eng::Size visible() const override { return game_.visible; }
    eng::Vec2 launch_point() const override { return game_.launch_point; }
    float cannon_angle() const override { return game_.cannon ? game_.cannon->rotation() : 0.f; }

    std::vector<eng::Vec2> shown_blocks() const override {
        std::vector<eng::Vec2> out;
        if (!game_.block_container) return out;
        for (const auto& child : game_.block_container->children()) {
            if (child->tag() < kFirstBlockTag || child->tag() > kLastBlockTag || !child->visible())
                continue;
            out.push_back(game_.convertToNodeSpace(child->worldPosition()));
        }
        return out;
    }

    eng::Vec2 to_world(eng::Vec2 p) const override { return game_.convertToWorldSpace(p); }

private:
    const PhyGameLayer& game_;
};

}  // namespace

std::unique_ptr<RunQuery> make_run_query(const PhyGameLayer& game) {
    return std::make_unique<EndlessRunQuery>(game);
}
