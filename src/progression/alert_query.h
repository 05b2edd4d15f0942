// What the rating prompt lets others read (the tests, the built-in players). The prompt
// implements it; readers find it with query::find<AlertQuery>(scene).
//
// Controls: "now" (yes, or rate now) and "later" (no, or later).
#pragma once

#include <memory>

#include "shell/screen_query.h"

class AlertQuery : public query::ScreenQuery {
public:
    // AlertLayer's modes: 2 asks whether the player likes the game, 3 asks for a rating.
    virtual int mode() const = 0;
};

class AlertLayer;
// The prompt's query (alert_query.cpp).
std::unique_ptr<AlertQuery> make_alert_query(const AlertLayer& alert);
