// What the upgrade screen lets others read (the tests, the built-in players). The upgrade
// screen implements it; readers find it with query::find<UpgradeQuery>(scene).
//
// Controls: "close" (back to a fresh game; live once the screen can be left), "video"
// (stars for a video), and the three upgrades "balls", "speed" and "power".
#pragma once

#include <memory>

#include "shell/screen_query.h"

class UpgradeQuery : public query::ScreenQuery {
public:
    // 0: full screen from the home screen; 1, or a run's stars of 21 and more: the overlay
    // after a run.
    virtual int mode() const = 0;
};

class UpgradeLayer;
// The screen's query (upgrade_query.cpp).
std::unique_ptr<UpgradeQuery> make_upgrade_query(const UpgradeLayer& upgrade);
