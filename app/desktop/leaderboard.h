// The desktop's local leaderboards: every submitted score, one board per name, in one
// SQLite file. Names and scores only ever reach SQL as bound parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace host {

struct LeaderboardEntry {
    long score = 0;
    int64_t time = 0;  // seconds since 1970, when it was submitted
};

class LocalLeaderboard {
public:
    // path "" keeps the boards in memory. A file that cannot be opened logs one line and
    // the boards live in memory for this run.
    // `readOnly` (printing a board): the file is only read, never created, changed or moved;
    // a damaged one shows no scores.
    explicit LocalLeaderboard(const std::string& path, bool readOnly = false);
    ~LocalLeaderboard();
    LocalLeaderboard(const LocalLeaderboard&) = delete;
    LocalLeaderboard& operator=(const LocalLeaderboard&) = delete;

    // False (logged) when the score could not be stored.
    bool submit(const std::string& board, long score, int64_t time);
    // Best first; equal scores: the earlier submission first.
    std::vector<LeaderboardEntry> top(const std::string& board, int count) const;

private:
    bool open(const std::string& path);
    bool openReadOnly(const std::string& path);
    sqlite3* db_ = nullptr;
};

// The text `varnello --leaderboard NAME` prints: a title line, then "rank. score" lines.
std::string formatLeaderboard(const std::string& board,
                              const std::vector<LeaderboardEntry>& entries);

}  // namespace host
