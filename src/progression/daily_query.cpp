// The daily rewards calendar's query, for the tests and the built-in players.
#include "progression/daily_query.h"

#include "progression/daily_layer.h"

namespace {

class CalendarQuery final : public DailyQuery {
public:
    explicit CalendarQuery(const DailyLayer& daily) : daily_(daily) {}

    const eng::Node& screen_node() const override { return daily_; }

    query::Control control(std::string_view name) const override {
        if (name == "claim") return query::control_of(daily_.claimButton());
        if (name == "close") return query::control_of(daily_.closeButton());
        return {};
    }

    int days() const override { return DailyLayer::kDays; }
    bool checked(int day) const override {
        const eng::Sprite* check = daily_.checkMark(day);
        return check && check->opacity() == 255;
    }
    bool collected_today() const override { return daily_.collectedToday(); }
    bool input_locked() const override { return daily_.inputLocked(); }

private:
    const DailyLayer& daily_;
};

}  // namespace

std::unique_ptr<DailyQuery> make_daily_query(const DailyLayer& daily) {
    return std::make_unique<CalendarQuery>(daily);
}
