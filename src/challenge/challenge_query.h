// What the challenge selection screen lets others read (the tests, the built-in players):
// the entries of its list, the detail panel, and where to touch it. The selection screen
// implements it; readers find it with query::find<ChallengeQuery>(scene).
//
// Controls: "close" (back to the home screen) and "play" (the detail panel's play or
// unlock button, a touch area live while the panel is open).
#pragma once

#include <memory>
#include <optional>

#include "shell/screen_query.h"

class ChallengeQuery : public query::ScreenQuery {
public:
    virtual int challenge_count() const = 0;  // the entries of the list, one per challenge
    // Entry k is a premium challenge not yet unlocked.
    virtual bool locked(int k) const = 0;
    // Where the tile of entry k is, in scene space (the list may have it out of view);
    // none when the list has no tile for it.
    virtual std::optional<eng::Vec2> tile(int k) const = 0;
    // The entry the detail panel was last opened for, -1 before any.
    virtual int selected() const = 0;
    // The detail panel is fully shown.
    virtual bool panel_open() const = 0;

    // Geometry, in the screen's own space (design units).
    virtual eng::Vec2 center() const = 0;   // the visible centre
    virtual float list_height() const = 0;  // the height of the list's window
    // A point of the screen's space in scene space, where a finger touches it.
    virtual eng::Vec2 to_world(eng::Vec2 p) const = 0;
};

class ChallengeLayer;
// The screen's query (challenge_query.cpp).
std::unique_ptr<ChallengeQuery> make_challenge_query(const ChallengeLayer& selection);
