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

    void push_back(const std::string& name);
    size_t size() const { return runs_.empty() ? 0 : runs_.back().end; }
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

    friend bool operator==(const NameSequence& a, const std::vector<std::string>& b);
    friend bool operator==(const NameSequence& a, const NameSequence& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend std::ostream& operator<<(std::ostream& out, const NameSequence& s);

private:
    struct Run {
        uint32_t name;  // index into names_
        size_t end;     // entries up to the end of this run
    };
    std::vector<Run> runs_;
    std::vector<std::string> names_;  // distinct names, by first appearance
    std::unordered_map<std::string, uint32_t> index_;
};

// What the dump's "log" object reports: every effect played, leaderboard submission,
// link opened, vibration and video request, in order.
struct EventLog {
    NameSequence sounds;
    std::vector<std::pair<std::string, long>> leaderboard;
    std::vector<std::string> links;
    int vibrations = 0;
    std::vector<std::string> videoRequests;  // "host-load", "host-show", "plugin-cache", ...
    mutable std::mutex mutex;                // video callbacks may record from another thread
    void addSound(const std::string& s);
    void addVideoRequest(const std::string& s);
};

}  // namespace eng
