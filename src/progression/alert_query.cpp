// The rating prompt's query, for the tests and the built-in players.
#include "progression/alert_query.h"

#include "progression/alert_layer.h"

namespace {

class PromptQuery final : public query::Adapter<AlertQuery, AlertLayer> {
public:
    using Adapter::Adapter;

    // Any name but these two gets a default-built Control, not an error, so a reader who misspells
    // one has to notice the empty answer itself.
    query::Control control(std::string_view name) const override {
        if (name == "now") return query::control_of(screen_.nowButton());
        if (name == "later") return query::control_of(screen_.laterButton());
        return {};
    }

    // Read from the prompt at the time of the call; no copy is kept here.
    int mode() const override { return screen_.mode(); }
};

}  // namespace

std::unique_ptr<AlertQuery> make_alert_query(const AlertLayer& alert) {
    return std::make_unique<PromptQuery>(alert);
}
