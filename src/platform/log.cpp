/*
 * Writes printf-style lines to standard error and fills the event log. Debug lines pass only while
 * the process-wide verbose flag is set. Sound names go into a run-length list that looks each name
 * up in a table of distinct names, and the other event lists are appended under the same mutex.
 */
#include "platform/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ostream>

namespace eng {

namespace {

std::atomic<bool> verbose{false};

void writeLine(const char* fmt, va_list args) {
    // One write per line, so lines from two threads never interleave mid-line.
    char line[1024];
    // Text beyond 1023 characters is cut off, and a formatting error (negative result) prints
    // nothing.
    int n = std::vsnprintf(line, sizeof line, fmt, args);
    if (n < 0) return;
    std::fprintf(stderr, "%s\n", line);
}

}  // namespace

void logLine(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    writeLine(fmt, args);
    va_end(args);
}

void logDebug(const char* fmt, ...) {
    if (!verbose.load(std::memory_order_relaxed)) return;
    va_list args;
    va_start(args, fmt);
    writeLine(fmt, args);
    va_end(args);
}

void setLogVerbose(bool on) {
    verbose.store(on, std::memory_order_relaxed);
}
bool logVerbose() {
    return verbose.load(std::memory_order_relaxed);
}

void NameSequence::push_back(const std::string& name) {
    auto [it, added] = index_.try_emplace(name, static_cast<uint32_t>(names_.size()));
    if (added) names_.push_back(name);
    if (!runs_.empty() && runs_.back().name == it->second) {
        ++runs_.back().end;
        return;
    }
    // With maxRuns_ 2 and runs ending at 3 and 5, a new name drops the first run and sets base_ to
    // 3; the new run then ends at 3 + 2 + 1 = 6. names_ is kept whole, so stored indices stay
    // valid.
    if (runs_.size() >= maxRuns_) {
        size_t half = runs_.size() / 2;
        base_ = runs_[half - 1].end;
        runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(half));
    }
    runs_.push_back({it->second, base_ + size() + 1});
}

const std::string& NameSequence::operator[](size_t i) const {
    // Finds the first run ending after the absolute position; i must be below size(), or there is
    // no run to read.
    auto run = std::upper_bound(runs_.begin(), runs_.end(), i + base_,
                                [](size_t k, const Run& r) { return k < r.end; });
    return names_[run->name];
}

void NameSequence::clear() {
    base_ = 0;
    runs_.clear();
    names_.clear();
    index_.clear();
}

bool operator==(const NameSequence& a, const std::vector<std::string>& b) {
    // Sizes are compared first because std::equal would otherwise read past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::ostream& operator<<(std::ostream& out, const NameSequence& s) {
    out << '{';
    for (size_t i = 0; i < s.size(); ++i) out << (i ? ", \"" : " \"") << s[i] << '"';
    return out << (s.empty() ? "}" : " }");
}

void EventLog::addSound(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    sounds.push_back(s);
}

void EventLog::addVideoRequest(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    videoRequests.push_back(s);
}

void EventLog::addSubmission(const std::string& board, long score) {
    std::lock_guard<std::mutex> lock(mutex);
    leaderboard.push_back({board, score});
}

void EventLog::addLink(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex);
    links.push_back(url);
}

}  // namespace eng
