// The upgrade screen's query, for the tests and the built-in players.
#include "progression/upgrade_query.h"

#include "progression/upgrade_layer.h"

namespace {

class UpgradeScreenQuery final : public UpgradeQuery {
public:
    explicit UpgradeScreenQuery(const UpgradeLayer& upgrade) : upgrade_(upgrade) {}

    const eng::Node& screen_node() const override { return upgrade_; }

    query::Control control(std::string_view name) const override {
        if (name == "close") return query::control_of(upgrade_.closeButton());
        if (name == "video") return query::control_of(upgrade_.videoButton());
        return {};
    }

    int mode() const override { return upgrade_.mode(); }

private:
    const UpgradeLayer& upgrade_;
};

}  // namespace

std::unique_ptr<UpgradeQuery> make_upgrade_query(const UpgradeLayer& upgrade) {
    return std::make_unique<UpgradeScreenQuery>(upgrade);
}
