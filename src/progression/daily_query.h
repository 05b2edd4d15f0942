// What the daily rewards calendar lets others read (the tests, the built-in players): the
// days claimed and whether today's claim is done. The calendar implements it; readers
// find it with query::find<DailyQuery>(scene).
//
// Controls: "claim" (today's reward) and "close".
#pragma once

#include <memory>

#include "shell/screen_query.h"

class DailyQuery : public query::ScreenQuery {
public:
    virtual int days() const = 0;  // days in the calendar's run
    // Day `day` (1 to days()) shows its check mark: its reward was claimed in this run.
    virtual bool checked(int day) const = 0;
    virtual bool collected_today() const = 0;
    // A claim is being answered: the screen takes no touch until it is done.
    virtual bool input_locked() const = 0;
};

class DailyLayer;
// The screen's query (daily_query.cpp).
std::unique_ptr<DailyQuery> make_daily_query(const DailyLayer& daily);
