// The challenge selection screen's query: read-only views of its list and panel for the
// tests and the built-in players.
#include "challenge/challenge_query.h"

#include "challenge/challenge_layer.h"

namespace {

class SelectionQuery final : public query::Adapter<ChallengeQuery, ChallengeLayer> {
public:
    using Adapter::Adapter;

    query::Control control(std::string_view name) const override {
        if (name == "close") return query::control_of(screen_.close_button.get());
        if (name == "play") {
            // A touch area, never drawn: it takes taps while the panel is open.
            if (!screen_.play_area) return {};
            return {panel_open(), screen_.play_area->worldPosition()};
        }
        return {};
    }

    int challenge_count() const override { return static_cast<int>(screen_.challenges.size()); }
    bool locked(int k) const override { return screen_.challenges[size_t(k)].locked != 0; }
    std::optional<eng::Vec2> tile(int k) const override {
        const eng::Node* button = screen_.challenges[size_t(k)].button.get();
        if (!button) return std::nullopt;
        return button->worldPosition();
    }
    int selected() const override { return screen_.selected; }
    bool panel_open() const override { return screen_.panel && screen_.panel->opacity() == 255; }

    eng::Vec2 center() const override { return screen_.center; }
    float list_height() const override { return ChallengeLayer::kListHeight; }
    eng::Vec2 to_world(eng::Vec2 p) const override { return screen_.convertToWorldSpace(p); }
};

}  // namespace

std::unique_ptr<ChallengeQuery> make_challenge_query(const ChallengeLayer& selection) {
    return std::make_unique<SelectionQuery>(selection);
}
