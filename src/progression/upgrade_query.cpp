// The upgrade screen's query, for the tests and the built-in players.
#include "progression/upgrade_query.h"

#include "progression/upgrade_layer.h"

namespace {

// Answers through the layer's public accessors and adds no state of its own, so a reader gets the
// layer's present values.
class UpgradeScreenQuery final : public query::Adapter<UpgradeQuery, UpgradeLayer> {
public:
    using Adapter::Adapter;

    // Names must match exactly; an unknown one gives a default Control.
    query::Control control(std::string_view name) const override {
        if (name == "close") return query::control_of(screen_.closeButton());
        if (name == "video") return query::control_of(screen_.videoButton());
        if (name == "balls") return query::control_of(screen_.upgradeButton(UpgradeLayer::kBalls));
        if (name == "speed") return query::control_of(screen_.upgradeButton(UpgradeLayer::kSpeed));
        if (name == "power") return query::control_of(screen_.upgradeButton(UpgradeLayer::kPower));
        return {};
    }

    int mode() const override { return screen_.mode(); }
};

}  // namespace

// Called from the layer's constructor, before init has made the buttons, so controls have to be
// looked up on each request and not stored here.
std::unique_ptr<UpgradeQuery> make_upgrade_query(const UpgradeLayer& upgrade) {
    return std::make_unique<UpgradeScreenQuery>(upgrade);
}
