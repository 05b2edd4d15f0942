// The customize screen's query: read-only views of its lists and panel for the tests and
// the built-in players.
#include "progression/store_query.h"

#include "progression/store_layer.h"

namespace {

// Translates the screen's own state into the StoreQuery interface: control names are mapped to
// nodes, and ball and theme records are copied into plain entries. The adapter works on the screen
// passed to make_store_query and keeps no copy of its data, so each call reads the current state.
// Entries already handed out do not follow later taps or purchases.
StoreLayer::Kind kind_of(StoreQuery::List list) {
    return list == StoreQuery::List::Balls ? StoreLayer::Kind::Balls : StoreLayer::Kind::Themes;
}

class CustomizeQuery final : public query::Adapter<StoreQuery, StoreLayer> {
public:
    using Adapter::Adapter;

    // Names are matched exactly; an unknown one yields a default-constructed Control instead of
    // failing.
    query::Control control(std::string_view name) const override {
        if (name == "close") return query::control_of(screen_.closeButton());
        if (name == "tab_balls")
            return query::control_of(screen_.tabLabel(StoreLayer::Kind::Balls));
        if (name == "tab_themes")
            return query::control_of(screen_.tabLabel(StoreLayer::Kind::Themes));
        if (name == "unlock") return query::control_of(screen_.unlockArea());
        if (name == "video") return query::control_of(screen_.videoButton());
        return {};
    }

    int stars() const override { return screen_.stars(); }

    std::vector<Entry> entries(List list) const override {
        std::vector<Entry> out;
        // Both lists go through the shared hero part of their records, so a theme's colours and
        // decoration are not reported.
        auto add = [&out](const StoreLayer::hero& r) {
            Entry e;
            e.owned = r.owned != 0;
            e.selected = r.selected != 0;
            e.priced_in_stars = r.priced_in_stars;
            e.unlock_value = r.unlock_value;
            // An entry without a button node keeps an empty cell, so readers must test it before
            // using the position.
            if (r.button) e.cell = r.button->worldPosition();
            out.push_back(e);
        };
        if (list == List::Balls)
            for (const auto& r : screen_.ballRecords()) add(r);
        else
            for (const auto& r : screen_.themeRecords()) add(r);
        return out;
    }

    // The list is dereferenced directly, so it must have been built before this is called.
    const eng::ScrollView& list(List list) const override { return *screen_.list(kind_of(list)); }
    bool hint_open() const override { return query::control_of(screen_.hintPanel()).live; }

    eng::Vec2 center() const override { return screen_.center(); }
    eng::Vec2 to_world(eng::Vec2 p) const override { return screen_.convertToWorldSpace(p); }
};

}  // namespace

std::unique_ptr<StoreQuery> make_store_query(const StoreLayer& store) {
    return std::make_unique<CustomizeQuery>(store);
}
