/*
 * Keeps submitted scores as rows of one SQLite table and reads a board's best ones back, best
 * first. The constructor settles which database db_ is: the given file when it can be used, else
 * one in memory. submit and top then run on db_ without knowing which it is, and formatLeaderboard
 * turns the entries top returned into text. Should even the memory database fail to open, db_
 * stays null, submit returns false and top returns no entries.
 */
#include "leaderboard.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/log.h"

namespace host {
namespace {

// Run at each writable open, hence IF NOT EXISTS. The index matches top's query: filter by board,
// then highest score first.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS scores ("
    " board TEXT NOT NULL, score INTEGER NOT NULL, time INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_by_board ON scores (board, score DESC);";

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        // A null db leaves stmt_ null without a log line, so callers test the statement before
        // binding to it.
        if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            eng::logLine("leaderboard: %s", sqlite3_errmsg(db));
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

LocalLeaderboard::LocalLeaderboard(const std::string& path, bool readOnly) {
    if (readOnly) {
        if (!path.empty() && openReadOnly(path)) return;
        // open also creates the table, so top finds an empty board here instead of failing on a
        // missing table.
        open(":memory:");
        return;
    }
    if (!path.empty() && open(path)) return;
    open(":memory:");
}

LocalLeaderboard::~LocalLeaderboard() {
    sqlite3_close(db_);
}

// A damaged file (its integrity check fails, an index out of step included) would lose
// scores without a word: its index no longer finds them. It is moved aside, never
// deleted, and a fresh board starts.
static bool damaged(sqlite3* db) {
    Statement st(db, "PRAGMA integrity_check");
    // Only these two codes mean damage. Another failure, such as a locked file, says nothing about
    // the contents, and the file must not be moved aside for it.
    if (!st) return sqlite3_errcode(db) == SQLITE_CORRUPT || sqlite3_errcode(db) == SQLITE_NOTADB;
    int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
    const unsigned char* text = sqlite3_column_text(st.get(), 0);
    // An intact database answers with the single row "ok"; otherwise the first row describes a
    // problem.
    return !text || std::strcmp(reinterpret_cast<const char*>(text), "ok") != 0;
}

// Only a regular file, or none yet, is a board: SQLite would hang on a pipe and put its
// journal beside a device.
static bool regularOrMissing(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a regular file passes.
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

// "<path>.broken-<seconds>", with "-2", "-3", ... when a board damaged in the same second
// already took that name.
static std::string brokenName(const std::string& path) {
    std::string base = path + ".broken-" + std::to_string(std::time(nullptr));
    std::string name = base;
    struct stat st;
    // lstat also sees a link whose target is gone, so that name counts as taken too.
    for (int n = 2; ::lstat(name.c_str(), &st) == 0; ++n) name = base + "-" + std::to_string(n);
    return name;
}

bool LocalLeaderboard::openReadOnly(const std::string& path) {
    if (!regularOrMissing(path)) {
        eng::logLine("leaderboard: %s is not a regular file", path.c_str());
        return false;
    }
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        damaged(db_)) {
        eng::logLine("leaderboard: %s cannot be read or is damaged; no scores shown", path.c_str());
        // SQLite can hand back a handle even when opening failed, so it is closed on this path as
        // well.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    return true;
}

bool LocalLeaderboard::open(const std::string& path) {
    sqlite3_close(db_);
    db_ = nullptr;
    if (path != ":memory:" && !regularOrMissing(path)) {
        eng::logLine("leaderboard: %s is not a regular file; keeping scores in memory for this run",
                     path.c_str());
        return false;
    }
    if (path != ":memory:" && sqlite3_open(path.c_str(), &db_) == SQLITE_OK && damaged(db_)) {
        // The connection is closed before the rename, so none is left on the file that moves away.
        sqlite3_close(db_);
        db_ = nullptr;
        std::string aside = brokenName(path);
        if (std::rename(path.c_str(), aside.c_str()) != 0) {
            eng::logLine(
                "leaderboard: %s is damaged and cannot be moved aside; keeping scores in memory "
                "for this run",
                path.c_str());
            return false;
        }
        eng::logLine("leaderboard: %s is damaged; moved to %s, starting a fresh board",
                     path.c_str(), aside.c_str());
    }
    // Drops the connection used for the check, or the handle of a failed open; the file is then
    // opened anew, and created if it was just moved aside.
    sqlite3_close(db_);
    db_ = nullptr;
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
        sqlite3_busy_timeout(db_, 2000) != SQLITE_OK ||
        sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (path != ":memory:")
            eng::logLine("leaderboard: cannot use %s (%s); keeping scores in memory for this run",
                         path.c_str(), db_ ? sqlite3_errmsg(db_) : "out of memory");
        // Leaves db_ null, so the constructor's second call, for the memory database, starts
        // clean.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

bool LocalLeaderboard::submit(const std::string& board, long score, int64_t time) {
    Statement st(db_, "INSERT INTO scores (board, score, time) VALUES (?1, ?2, ?3)");
    if (!st) return false;
    sqlite3_bind_text(st.get(), 1, board.data(), static_cast<int>(board.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.get(), 2, score);
    sqlite3_bind_int64(st.get(), 3, time);
    if (sqlite3_step(st.get()) != SQLITE_DONE) {
        eng::logLine("leaderboard: cannot store a score: %s", sqlite3_errmsg(db_));
        return false;
    }
    return true;
}

std::vector<LeaderboardEntry> LocalLeaderboard::top(const std::string& board, int count) const {
    std::vector<LeaderboardEntry> out;
    // Scores 50 at time 20, 70 at 30 and 50 at 10 come out as 70, 50 (10), 50 (20); rowid settles
    // ties within one second.
    Statement st(db_,
                 "SELECT score, time FROM scores WHERE board = ?1"
                 " ORDER BY score DESC, time ASC, rowid ASC LIMIT ?2");
    if (!st) return out;
    sqlite3_bind_text(st.get(), 1, board.data(), static_cast<int>(board.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st.get(), 2, count);
    // An error ends the loop just as the last row does, so the rows read so far are returned.
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        out.push_back({static_cast<long>(sqlite3_column_int64(st.get(), 0)),
                       sqlite3_column_int64(st.get(), 1)});
    }
    return out;
}

std::string formatLeaderboard(const std::string& board,
                              const std::vector<LeaderboardEntry>& entries) {
    std::string text = board + "\n";
    if (entries.empty()) return text + "(no scores yet)\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        char line[64];
        // Ranks are padded to two places, so 1 to 9 line up with 10.
        std::snprintf(line, sizeof line, "%2zu. %ld\n", i + 1, entries[i].score);
        text += line;
    }
    return text;
}

}  // namespace host
