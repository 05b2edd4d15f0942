// What the customize screen lets others read (the tests, the built-in players): the
// balance, the entries of its two lists, the hint panel, and where to touch it. The store
// screen implements it; readers find it with query::find<StoreQuery>(scene).
//
// Controls: "close", "tab_balls", "tab_themes", and the hint panel's "unlock" (unlock now)
// and "video" (stars for a video, offered when the balance falls short).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/widgets.h"
#include "shell/screen_query.h"

class StoreQuery : public query::ScreenQuery {
public:
    enum class List { Balls, Themes };
    // One entry of a list, in list order.
    struct Entry {
        bool owned = false;
        bool selected = false;          // the one in use
        bool priced_in_stars = false;   // bought with stars (others have a goal to reach)
        int unlock_value = 0;           // its price, or its goal
        std::optional<eng::Vec2> cell;  // where its cell is, in scene space
    };

    virtual int stars() const = 0;  // the balance the screen shows
    virtual std::vector<Entry> entries(List list) const = 0;
    // The scroll view of a list, for where it has scrolled and what it shows.
    virtual const eng::ScrollView& list(List list) const = 0;
    // The hint panel of a locked entry is fully shown.
    virtual bool hint_open() const = 0;

    // Geometry, in the screen's own space (design units).
    virtual eng::Vec2 center() const = 0;  // the visible centre
    // A point of the screen's space in scene space, where a finger touches it.
    virtual eng::Vec2 to_world(eng::Vec2 p) const = 0;
};

class StoreLayer;
// The screen's query (store_query.cpp).
std::unique_ptr<StoreQuery> make_store_query(const StoreLayer& store);
