// The daily rewards calendar's query, for the tests and the built-in players.
#include "progression/daily_query.h"

#include "progression/daily_layer.h"

namespace {

class CalendarQuery final : public query::Adapter<DailyQuery, DailyLayer> {
public:
    using Adapter::Adapter;

    // Any name but these two gets a default-built Control.
    query::Control control(std::string_view name) const override {
        if (name == "claim") return query::control_of(screen_.claimButton());
        if (name == "close") return query::control_of(screen_.closeButton());
        return {};
    }

    int days() const override { return DailyLayer::kDays; }
    // day must be 1 to 7, since checkMark indexes by day - 1. claim() sets the mark to 255 at
    // once, so this turns true before the claim's animation ends.
    bool checked(int day) const override {
        const eng::Sprite* check = screen_.checkMark(day);
        return check && check->opacity() == 255;
    }
    bool collected_today() const override { return screen_.collectedToday(); }
    bool input_locked() const override { return screen_.inputLocked(); }
};

}  // namespace

// DailyLayer calls this from its constructor, before its sprites exist, so nothing may be read
// from the screen yet.
std::unique_ptr<DailyQuery> make_daily_query(const DailyLayer& daily) {
    return std::make_unique<CalendarQuery>(daily);
}
