#include "shell/daily_calendar.h"

#include <algorithm>
#include <climits>

#include "shell/profile_keys.h"

namespace daily {

namespace {

// Half a day from a local midnight is still the same date, whichever way daylight saving
// moved the clocks that day (a midnight the old arithmetic computed may be an hour off).
constexpr int64_t kHalfDay = 43200;

int64_t day_of_midnight(const eng::Clock& clock, int64_t midnight) {
    return local_day(clock, midnight + kHalfDay);
}

// The local midnight that begins `day`, found from a nearby instant `now` (noon of the
// target day, stepped by whole days, lands within a few hours of noon).
int64_t midnight_of(const eng::Clock& clock, int64_t day, int64_t now) {
    int64_t noon = clock.startOfLocalDay(now) + kHalfDay + (day - local_day(clock, now)) * 86400;
    return clock.startOfLocalDay(noon);
}

int clamp_int(int64_t v) {
    return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace

int64_t day_number(int year, int month, int day) {
    // Days from civil, after Howard Hinnant's date algorithms: years start in March so
    // that the leap day ends the year.
    int64_t y = int64_t(year) - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t local_day(const eng::Clock& clock, int64_t epoch) {
    eng::LocalTime t = clock.local(epoch);
    return day_number(t.year, t.month, t.day);
}

int64_t seconds_to_next_day(const eng::Clock& clock, int64_t epoch) {
    // A day lasts 23 to 25 hours: 30 hours after today's start is always tomorrow.
    int64_t start = clock.startOfLocalDay(epoch);
    return clock.startOfLocalDay(start + 30 * 3600) - epoch;
}

Today claim_state(int64_t today, int64_t runStartDay, int daysCollected) {
    if (runStartDay == 0 || daysCollected < 0 || daysCollected > kCalendarDays)
        return Today::Restart;
    int64_t due = runStartDay + daysCollected;
    if (today < due) return Today::Collected;
    if (today == due && daysCollected < kCalendarDays) return Today::Open;
    return Today::Restart;
}

bool reward_due(const eng::SettingsStore& store, const eng::Clock& clock, int64_t now) {
    return claim_state(local_day(clock, now), store.getInt(profile::kDailyRunStartDay),
                       store.getInt(profile::kDailyDaysCollected)) != Today::Collected;
}

void migrate(eng::SettingsStore& store, const eng::Clock& clock, int64_t now) {
    if (store.getInt(profile::kDailyRunStartDay) != 0) return;
    int64_t today = local_day(clock, now);
    int64_t base = store.getInt(profile::kDailyBasetime);
    if (base == 0) {
        store.setInt(profile::kDailyRunStartDay, clamp_int(today));
        return;
    }
    int64_t baseDay = day_of_midnight(clock, base);

    // The calendar read the shared base: its run started there.
    int k = std::clamp(store.getInt(profile::kDailyDaysCollected), 0, kCalendarDays);
    int64_t runStart = baseDay;
    if (runStart + k - 1 > today) runStart = today - k;  // claims "in the future": due today
    store.setInt(profile::kDailyRunStartDay, clamp_int(runStart));

    // The login count read it too; a calendar restart could move it past today, and the
    // count then stood still. It goes on from yesterday.
    int c = store.getInt(profile::kConsecutiveLogin);
    if (c > 0 && baseDay + c - 1 > today && today - c >= 0)
        store.setInt(profile::kDailyBasetime, clamp_int(midnight_of(clock, today - c, now)));
}

void count_login(eng::SettingsStore& store, const eng::Clock& clock, int64_t now) {
    int64_t today = local_day(clock, now);
    int64_t base = store.getInt(profile::kDailyBasetime);
    int c = store.getInt(profile::kConsecutiveLogin);
    if (base != 0 && c > 0) {
        int64_t last = store.getInt(profile::kConsecutiveLoginDay);
        if (last == 0) {
            // Counted before the date was kept: the run's first midnight, dated in this
            // zone, plus the days counted since.
            last = day_of_midnight(clock, base) + c - 1;
            store.setInt(profile::kConsecutiveLoginDay, clamp_int(last));
        }
        if (today <= last) return;
        if (today == last + 1) {
            store.setInt(profile::kConsecutiveLogin, c == INT_MAX ? c : c + 1);
            store.setInt(profile::kConsecutiveLoginDay, clamp_int(today));
            return;
        }
    }
    store.setInt(profile::kDailyBasetime, clamp_int(clock.startOfLocalDay(now)));
    store.setInt(profile::kConsecutiveLogin, 1);
    store.setInt(profile::kConsecutiveLoginDay, clamp_int(today));
}

}  // namespace daily
