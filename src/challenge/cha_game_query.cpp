// The challenge game's query: read-only views of the layer's game for the dump, the tests
// and the built-in players.
#include "challenge/cha_game_query.h"

#include <cmath>

#include "challenge/cha_game_layer.h"
#include "platform/physics.h"

namespace {

// Kinds without a case, a gone block's among them, come out as Circle, so blocks() has to filter
// gone records before calling this.
ChaGameQuery::Block::Shape shape_of(int kind) {
    using Shape = ChaGameQuery::Block::Shape;
    switch (kind) {
        case play::kKindSquare:
            return Shape::Square;
        case play::kKindTriangle:
            return Shape::Triangle;
        case play::kKindHexagon:
            return Shape::Hexagon;
        case play::kKindPowerUp:
            return Shape::Cherry;
        default:
            return Shape::Circle;
    }
}

// Each answer is read from the layer through its const getters at the moment of the call, so a
// reader has to ask again after the game moves on.
class ChallengeGameQuery final : public query::Adapter<ChaGameQuery, ChaGameLayer> {
public:
    using Adapter::Adapter;

    query::Control control(std::string_view name) const override {
        if (name == "back") return query::control_of(screen_.hud().back_button());
        if (name == "close") return query::control_of(screen_.result().close_mark());
        if (name == "retry") {
            // A touch area, never drawn: it takes taps once the lost panel raised it.
            const eng::Sprite* area = screen_.result().retry_area();
            // Without an area the answer is the same empty control as for an unknown name.
            if (!area) return {};
            return {area->opacity() == 255, area->worldPosition()};
        }
        return {};
    }

    ChallengeState run_state() const override { return screen_.run_state(); }
    bool started() const override { return screen_.started(); }
    bool over() const override { return screen_.over(); }
    int challenge_number() const override { return screen_.setup().challenge_number; }
    int type() const override { return screen_.setup().type; }
    int descent_speed() const override { return screen_.setup().descent_speed; }
    float descent_interval() const override { return ChaGameLayer::kDescentInterval; }

    std::vector<Block> blocks() const override {
        std::vector<Block> out;
        for (const play::BlockRecord& b : screen_.board().blocks()) {
            if (b.kind == play::kKindGone || !b.sprite) continue;
            if (b.kind == play::kKindPowerUp && b.sprite->physicsBody() &&
                b.sprite->physicsBody()->contactTestBitmask() == 0)
                continue;  // a collected cherry fading out
            // The position comes from the sprite and not from the record's x and y, which are
            // relative to the sliding container. The absolute scale keeps the size positive for a
            // mirrored sprite: 30 wide at -0.75 gives 22.5.
            Block out_block{shape_of(b.kind),
                            screen_.convertToNodeSpace(b.sprite->worldPosition()),
                            {b.sprite->contentSize().width * std::fabs(b.sprite->scaleX()),
                             b.sprite->contentSize().height * std::fabs(b.sprite->scaleY())},
                            b.hits};
            out.push_back(out_block);
        }
        return out;
    }

    std::optional<float> ball_radius() const override {
        const auto& balls = screen_.board().balls();
        if (balls.empty() || !balls.front().sprite) return std::nullopt;
        // The first ball stands for the rest: 20 wide at scale 0.5 gives a radius of 5.
        const eng::Node& b = *balls.front().sprite;
        return 0.5f * b.contentSize().width * b.scaleX();
    }

    Shot shot(float angle) const override {
        // Uses the same speed factor as launcher(), and one firing pair for both values, so the
        // start point and the velocity belong to the same shot.
        play::FiringPair fp = play::firing_pair(angle, ChaGameLayer::kSpeedFactor);
        return {play::muzzle_point(screen_.setup().launch_point, fp), play::launch_impulse(fp)};
    }

    eng::Vec2 center() const override { return screen_.setup().center; }
    eng::Vec2 launch_point() const override { return screen_.setup().launch_point; }
    float cannon_angle() const override {
        return screen_.cannon() ? screen_.cannon()->rotation() : 0.f;
    }
    // Reverses the conversion in blocks(), so a block's centre can be passed in to find where to
    // touch.
    eng::Vec2 to_world(eng::Vec2 p) const override { return screen_.convertToWorldSpace(p); }
};

}  // namespace

// The query refers to the layer, which owns it, so it must not be used after the game is gone.
std::unique_ptr<ChaGameQuery> make_cha_game_query(const ChaGameLayer& game) {
    return std::make_unique<ChallengeGameQuery>(game);
}
