// Days as the player lives them: local calendar dates in the device's time zone, for the
// two daily counts of the profile.
//
// - The login run ("daily_basetime", "consecutive_login", "consecutive_login_day"): the
//   local midnight of the run's first launch day, the number of days in a row with a
//   launch, and the local date of the last counted one. Counted at start-up, by dates:
//   a player who flies to another zone keeps the dates they lived (Tokyo on the 10th,
//   New York on the 11th is the next day, whatever the hours between).
// - The run of claims ("daily_run_start_day", "daily_days_collected"): the local day on
//   which the calendar's current run began and the days claimed since. Day k + 1 of the
//   calendar is due on run start + k; a missed day, or the day after the seventh claim,
//   starts the run again.
//
// A day is a civil date, not a step of 86,400 seconds: a day with a daylight-saving change
// is 23 or 25 hours long, and a new day begins at local midnight. A clock set back before
// a counted day changes nothing until it passes that day again.
#pragma once

#include <cstdint>

#include "platform/device.h"
#include "platform/store.h"

namespace daily {

inline constexpr int kCalendarDays = 7;

// Days since 1 January 1970 of a civil date (proleptic Gregorian).
int64_t day_number(int year, int month, int day);
// The local calendar day holding `epoch`.
int64_t local_day(const eng::Clock& clock, int64_t epoch);
// Seconds from `epoch` to the start of the next local day (1 ... 90000).
int64_t seconds_to_next_day(const eng::Clock& clock, int64_t epoch);

// Where today stands in the run of claims.
enum class Today {
    Collected,  // claimed today, or the clock is before the run's next day
    Open,       // day daysCollected + 1 is due today
    Restart,    // the run is over (a missed day, seven claims, no run yet): day 1 is due
};
Today claim_state(int64_t today, int64_t runStartDay, int daysCollected);

// True when the calendar has a reward to claim today (Open or Restart).
bool reward_due(const eng::SettingsStore& store, const eng::Clock& clock, int64_t now);

// Start-up: once, a profile from before the run of claims had its own record gets one,
// taken from "daily_basetime". A run or count that reaches past today (a base that the
// old shared bookkeeping moved forward) is taken to have ended yesterday, so it goes on
// today. Writes only.
void migrate(eng::SettingsStore& store, const eng::Clock& clock, int64_t now);

// Start-up: counts the launch day in "consecutive_login": 1 on a first launch or after a
// missed day (the base becomes today's local midnight), + 1 on the next calendar day,
// unchanged on the same day or when the clock went back. Today is the local date in the
// current zone, compared with the date stored at the last counted launch (a profile from
// before that date was stored takes it from the base and the count). Writes only.
void count_login(eng::SettingsStore& store, const eng::Clock& clock, int64_t now);

}  // namespace daily
