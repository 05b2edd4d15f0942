// The platform log and the event log of the state dump.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eng {

// One line to the platform log (standard error), printf-style: a failure or a fallback
// worth knowing about, always shown.
void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// One line of what the game is doing (sizes, counts, steps): shown only while the log is
// verbose, so a normal start prints nothing.
void logDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Process-wide, off by default; the host turns it on (--verbose, VARNELLO_LOG).
void setLogVerbose(bool on);
bool logVerbose();

// A list of names, in order, in which every distinct name is stored once and a name
// repeated back to back is stored as one run. A long session plays the same few effects
// hundreds of thousands of times, mostly the firing sound over and over: a session of
// 67,000 effects at 1,000 balls is 15 runs of 3 names, so the list's memory follows the
// changes of name, not the length of the session. Reads like a std::vector<std::string>
// (size, [], iteration, == a vector); [] is a binary search over the runs.
class NameSequence {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;
        const_iterator() = default;
        reference operator*() const { return (*seq_)[i_]; }
        pointer operator->() const { return &(*seq_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            auto t = *this;
            ++i_;
            return t;
        }
        const_iterator& operator--() {
            --i_;
            return *this;
        }
        const_iterator operator--(int) {
            auto t = *this;
            --i_;
            return t;
        }
        const_iterator& operator+=(difference_type n) {
            i_ += static_cast<size_t>(n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            i_ -= static_cast<size_t>(n);
            return *this;
        }
        const_iterator operator+(difference_type n) const {
            auto t = *this;
            return t += n;
        }
        const_iterator operator-(difference_type n) const {
            auto t = *this;
            return t -= n;
        }
        difference_type operator-(const const_iterator& o) const {
            return static_cast<difference_type>(i_) - static_cast<difference_type>(o.i_);
        }
        reference operator[](difference_type n) const { return *(*this + n); }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        auto operator<=>(const const_iterator& o) const { return i_ <=> o.i_; }

    private:
        friend class NameSequence;
        const_iterator(const NameSequence* s, size_t i) : seq_(s), i_(i) {}
        const NameSequence* seq_ = nullptr;
        size_t i_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string;
    using size_type = size_t;

    // maxRuns bounds the memory: past it, the oldest half of the runs is dropped, and the
    // list holds the latest entries (dropped() counts the others).
    explicit NameSequence(size_t maxRuns = kDefaultMaxRuns)
        : maxRuns_(std::max<size_t>(maxRuns, 2)) {}
    static constexpr size_t kDefaultMaxRuns = size_t{1} << 16;

    void push_back(const std::string& name);
    size_t size() const { return runs_.empty() ? 0 : runs_.back().end - base_; }
    // Entries dropped from the front to keep within maxRuns.
    size_t dropped() const { return base_; }
    bool empty() const { return runs_.empty(); }
    const std::string& operator[](size_t i) const;
    const std::string& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
    void clear();
    // Distinct names met so far.
    size_t distinct() const { return names_.size(); }
    // Runs of one name stored (what the list's memory grows with).
    size_t runs() const { return runs_.size(); }
    std::vector<std::string> toVector() const { return {begin(), end()}; }
    // Calls f(name, count) for every run kept, oldest first: the list without expanding it.
    template <class F>
    void forEachRun(F&& f) const {
        size_t start = base_;
        for (const Run& r : runs_) {
            f(names_[r.name], r.end - start);
            start = r.end;
        }
    }

    friend bool operator==(const NameSequence& a, const std::vector<std::string>& b);
    friend bool operator==(const NameSequence& a, const NameSequence& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend std::ostream& operator<<(std::ostream& out, const NameSequence& s);

private:
    struct Run {
        uint32_t name;  // index into names_
        size_t end;     // entries up to the end of this run, dropped ones included
    };
    size_t maxRuns_;
    size_t base_ = 0;  // entries dropped from the front
    std::vector<Run> runs_;
    std::vector<std::string> names_;  // distinct names, by first appearance
    std::unordered_map<std::string, uint32_t> index_;
};

// A list that keeps its latest entries: past max, the oldest half is dropped and counted.
// It reads like the vector of what it keeps.
template <class T>
class LatestEntries {
public:
    explicit LatestEntries(size_t max) : max_(std::max<size_t>(max, 2)) {}
    void push_back(T entry) {
        if (entries_.size() >= max_) {
            size_t half = entries_.size() / 2;
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(half));
            dropped_ += half;
        }
        entries_.push_back(std::move(entry));
    }
    const std::vector<T>& entries() const { return entries_; }
    size_t dropped() const { return dropped_; }  // entries let go from the front
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const T& operator[](size_t i) const { return entries_[i]; }
    const T& back() const { return entries_.back(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    friend bool operator==(const LatestEntries& a, const std::vector<T>& b) {
        return a.entries_ == b;
    }

private:
    size_t max_;
    std::vector<T> entries_;
    size_t dropped_ = 0;
};

// What the dump's "log" object reports: every effect played, leaderboard submission,
// link opened, vibration and video request, in order. Each list is bounded: a session
// that outgrows one keeps its latest entries and counts the ones it dropped.
struct EventLog {
    static constexpr size_t kMaxEntries = 4096;
    NameSequence sounds;
    LatestEntries<std::pair<std::string, long>> leaderboard{kMaxEntries};
    LatestEntries<std::string> links{kMaxEntries};
    int vibrations = 0;
    // "host-load", "host-show", "plugin-cache", ...
    LatestEntries<std::string> videoRequests{kMaxEntries};
    mutable std::mutex mutex;  // video callbacks may record from another thread
    void addSound(const std::string& s);
    void addVideoRequest(const std::string& s);
    void addSubmission(const std::string& board, long score);
    void addLink(const std::string& url);
};

}  // namespace eng
