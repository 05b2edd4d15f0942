// The rating prompt's query, for the tests and the built-in players.
#include "progression/alert_query.h"

#include "progression/alert_layer.h"

namespace {

class PromptQuery final : public AlertQuery {
public:
    explicit PromptQuery(const AlertLayer& alert) : alert_(alert) {}

    const eng::Node& screen_node() const override { return alert_; }

    query::Control control(std::string_view name) const override {
        if (name == "now") return query::control_of(alert_.nowButton());
        if (name == "later") return query::control_of(alert_.laterButton());
        return {};
    }

    int mode() const override { return alert_.mode(); }

private:
    const AlertLayer& alert_;
};

}  // namespace

std::unique_ptr<AlertQuery> make_alert_query(const AlertLayer& alert) {
    return std::make_unique<PromptQuery>(alert);
}
