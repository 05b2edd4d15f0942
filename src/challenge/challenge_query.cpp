// The challenge selection screen's query: read-only views of its list and panel for the
// tests and the built-in players.
#include "challenge/challenge_query.h"

#include "challenge/challenge_layer.h"

namespace {

class SelectionQuery final : public ChallengeQuery {
public:
    explicit SelectionQuery(const ChallengeLayer& sel) : sel_(sel) {}

    const eng::Node& screen_node() const override { return sel_; }

    query::Control control(std::string_view name) const override {
        if (name == "close") return query::control_of(sel_.close_button.get());
        if (name == "play") {
            // A touch area, never drawn: it takes taps while the panel is open.
            if (!sel_.play_area) return {};
            return {panel_open(), sel_.play_area->worldPosition()};
        }
        return {};
    }

    int challenge_count() const override { return static_cast<int>(sel_.challenges.size()); }
    bool locked(int k) const override { return sel_.challenges[size_t(k)].locked != 0; }
    std::optional<eng::Vec2> tile(int k) const override {
        const eng::Node* button = sel_.challenges[size_t(k)].button.get();
        if (!button) return std::nullopt;
        return button->worldPosition();
    }
    int selected() const override { return sel_.selected; }
    bool panel_open() const override { return sel_.panel && sel_.panel->opacity() == 255; }

    eng::Vec2 center() const override { return sel_.center; }
    float list_height() const override { return ChallengeLayer::kListHeight; }
    eng::Vec2 to_world(eng::Vec2 p) const override { return sel_.convertToWorldSpace(p); }

private:
    const ChallengeLayer& sel_;
};

}  // namespace

std::unique_ptr<ChallengeQuery> make_challenge_query(const ChallengeLayer& selection) {
    return std::make_unique<SelectionQuery>(selection);
}
