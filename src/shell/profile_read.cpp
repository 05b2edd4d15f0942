/*
 * Bounds profile integers as they are read: a value outside its range reaches the caller as the
 * nearest limit, while the store keeps what it held.
 */
#include "shell/profile_read.h"

#include <cstring>
#include <mutex>
#include <set>

#include "platform/log.h"
#include "platform/store.h"
#include "shell/profile_keys.h"

namespace profile {

int clampLogged(int v, int lo, int hi, const std::string& what) {
    if (v >= lo && v <= hi) return v;
    int cut = v < lo ? lo : hi;
    static std::mutex mutex;
    static std::set<std::string> said;
    // Guards the set, which all callers in the process share; in-range values return before taking
    // the lock.
    std::lock_guard<std::mutex> lock(mutex);
    // Logs once per text, so a later bad value under the same text is cut silently.
    if (said.insert(what).second)
        eng::logLine("%s %d lies outside %d ... %d; using %d", what.c_str(), v, lo, hi, cut);
    return cut;
}

int upgradeLevel(const eng::SettingsStore& store, const char* key) {
    int v = store.getInt(key);
    if (std::strcmp(key, kBalls) == 0)
        return clampLogged(v, kMinBallsLevel, kMaxBallsLevel, "profile \"balls\"");
    if (std::strcmp(key, kSpeed) == 0)
        return clampLogged(v, kMinSpeedLevel, kMaxSpeedLevel, "profile \"speed\"");
    if (std::strcmp(key, kPower) == 0)
        return clampLogged(v, kMinPowerLevel, kMaxPowerLevel, "profile \"power\"");
    // Other keys pass through unbounded.
    return v;
}

int selectedIndex(const eng::SettingsStore& store, const char* key) {
    // Stored 1-based, returned 0-based: an unwritten 0 is cut to 1 and gives index 0.
    return clampLogged(store.getInt(key), 1, kMaxSelected, std::string("profile \"") + key + "\"") -
           1;
}

int challengeTierOf(const eng::SettingsStore& store, int k) {
    // A stored 7 reads as tier 3.
    return clampLogged(store.getInt(challengeTier(k)), 0, 3,
                       "profile \"" + challengeTier(k) + "\"");
}

}  // namespace profile
