// The platform log and the event log of the state dump.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace eng {

// One line to the platform log (standard error), printf-style.
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// What the dump's "log" object reports: every effect played, leaderboard submission,
// link opened, vibration and video request, in order.
struct EventLog {
    std::vector<std::string> sounds;
    std::vector<std::pair<std::string, long>> leaderboard;
    std::vector<std::string> links;
    int vibrations = 0;
    std::vector<std::string> videoRequests;  // "host-load", "host-show", "plugin-cache", ...
    mutable std::mutex mutex;  // video callbacks may record from another thread
    void addSound(const std::string& s);
    void addVideoRequest(const std::string& s);
};

}  // namespace eng
