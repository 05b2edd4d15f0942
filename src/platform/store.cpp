#include "platform/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>

#include "platform/log.h"

namespace eng {

namespace {

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string timestamp() {
    time_t now = std::time(nullptr);
    tm parts{};
    gmtime_r(&now, &parts);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &parts);
    return buf;
}

// Moves a broken store (and its journal files, which belong to it) out of the way under
// a name no earlier move has taken. Nothing is ever deleted: the player's data may still
// be recoverable by hand.
std::string moveAside(const std::string& path) {
    std::string base = path + ".broken-" + timestamp();
    std::string target = base;
    for (int n = 1; fileExists(target); ++n) target = base + "-" + std::to_string(n);
    if (std::rename(path.c_str(), target.c_str()) != 0) return "";
    for (const char* suffix : {"-wal", "-shm"}) {
        std::string side = path + suffix;
        if (fileExists(side)) std::rename(side.c_str(), (target + suffix).c_str());
    }
    return target;
}

// The integrity check lists every damaged cell; the log gets the first finding only.
std::string firstLine(const std::string& report) {
    std::string line = report.substr(0, report.find('\n'));
    if (line.size() > 160) line.resize(160);
    return "integrity check failed: " + line;
}

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Only these say the file itself is bad. Everything else (a full disk, a lock, a read-only
// folder, an I/O error) is about the machine, and the file may be perfectly good.
bool isCorruption(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

using Clock = std::chrono::steady_clock;

constexpr auto kReopenInterval = std::chrono::duration<double>(SettingsStore::kReopenSeconds);

}  // namespace

struct SettingsStore::Impl {
    std::string path;
    sqlite3* db = nullptr;
    mutable std::mutex mutex;
    std::map<std::string, int> values;
    std::set<std::string> dirty;  // keys changed since the last successful flush
    bool failing = false;         // a flush failed and has not succeeded since
    // The file's values are in memory but it could not be opened for writing: flushes try
    // to open it again (at most every kReopenInterval).
    bool reopenPending = false;
    Clock::time_point lastReopen{};
    // Nothing could be read, or another process holds the lock: never write the file.
    bool neverWrite = false;
    bool heldElsewhere = false;
    int lockFd = -1;
    std::optional<Clock::time_point> soonSince;  // first flushSoon() not yet flushed

    ~Impl() {
        close();
        if (lockFd >= 0) ::close(lockFd);  // releases the lock
    }

    void close() {
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    // The lock beside the file. False only when another process holds it; a lock file
    // that cannot be made (a read-only folder) leaves the store unlocked, as it then
    // cannot write anyway.
    bool lock() {
        lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd < 0) return true;
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) return true;
        bool busy = errno == EWOULDBLOCK;
        ::close(lockFd);
        lockFd = -1;
        return !busy;
    }

    // Opens the file for writing, checks it and loads every value. False leaves nothing
    // open; rc is SQLite's code for what failed.
    bool open(std::string& why, int& rc) {
        rc =
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            close();
            return false;
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 2000);
        bool ok = integrityOk(why, rc) && run("PRAGMA journal_mode=WAL", why, rc) &&
                  run("PRAGMA synchronous=FULL", why, rc) &&
                  run("CREATE TABLE IF NOT EXISTS settings ("
                      "key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)",
                      why, rc) &&
                  load(why, rc);
        if (!ok) {
            close();
            return false;
        }
        return true;
    }

    bool run(const char* sql, std::string& why, int& rc) {
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return true;
        why = sqlite3_errmsg(db);
        return false;
    }

    // Reads the values of a file that cannot be opened for writing: read-only first (which
    // sees the write-ahead log), then as an immutable file (no lock, no shared memory: a
    // folder or disk that allows nothing else still reads).
    bool readOnly(std::string& why, int& rc) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string uri = "file:";
            for (char c : path) {
                if (c == '?' || c == '#' || c == '%') {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                    uri += hex;
                } else {
                    uri += c;
                }
            }
            if (attempt == 1) uri += "?immutable=1";
            rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_extended_result_codes(db, 1);
                sqlite3_busy_timeout(db, 500);
                values.clear();
                if (integrityOk(why, rc) && load(why, rc)) {
                    close();
                    return true;
                }
            } else {
                why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            }
            close();
            if (isCorruption(rc)) return false;
        }
        values.clear();
        return false;
    }

    bool integrityOk(std::string& why, int& rc) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            why = sqlite3_errmsg(db);
            return false;
        }
        bool ok = false;
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            ok = text && std::string(reinterpret_cast<const char*>(text)) == "ok";
            if (!ok) {
                why = firstLine(text ? reinterpret_cast<const char*>(text) : "");
                rc = SQLITE_CORRUPT;
            } else {
                rc = SQLITE_OK;
            }
        } else {
            why = sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
        return ok;
    }

    bool load(std::string& why, int& rc) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            why = sqlite3_errmsg(db);
            return false;
        }
        int clamped = 0;
        std::string firstClamped;
        long long firstValue = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* key = sqlite3_column_text(st, 0);
            int keyLen = sqlite3_column_bytes(st, 0);
            if (!key) continue;
            std::string name(reinterpret_cast<const char*>(key), keyLen);
            long long v = sqlite3_column_int64(st, 1);
            int value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
            if (value != v && clamped++ == 0) {
                firstClamped = name;
                firstValue = v;
            }
            values[name] = value;
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            why = sqlite3_errmsg(db);
            return false;
        }
        rc = SQLITE_OK;
        if (clamped)
            logLine(
                "settings store %s: %d value(s) beyond 32 bits read at the nearest limit "
                "(\"%s\" holds %lld)",
                path.c_str(), clamped, firstClamped.c_str(), firstValue);
        return true;
    }

    // A -shm file another user left read-only keeps every write failing. While we hold the
    // lock no other connection can use it, and SQLite rebuilds it from the log, so it is
    // removed. True when there was one to remove.
    bool removeReadOnlyShm() {
        std::string shm = path + "-shm";
        if (lockFd < 0 || ::access(shm.c_str(), F_OK) != 0 || ::access(shm.c_str(), W_OK) == 0)
            return false;
        if (::unlink(shm.c_str()) != 0) {
            logLine(
                "settings store %s: %s is read-only and cannot be removed (%s); fix its "
                "permissions or remove it",
                path.c_str(), shm.c_str(), std::strerror(errno));
            return false;
        }
        logLine("settings store %s: removed the read-only %s left behind", path.c_str(),
                shm.c_str());
        return true;
    }

    // Writes every dirty key in one transaction. Called with the mutex held.
    bool write(std::string& why) {
        if (!exec(db, "BEGIN IMMEDIATE")) {
            why = sqlite3_errmsg(db);
            return false;
        }
        sqlite3_stmt* st = nullptr;
        bool ok = sqlite3_prepare_v2(db,
                                     "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                     -1, &st, nullptr) == SQLITE_OK;
        for (auto it = dirty.begin(); ok && it != dirty.end(); ++it) {
            sqlite3_bind_text(st, 1, it->data(), static_cast<int>(it->size()), SQLITE_STATIC);
            sqlite3_bind_int(st, 2, values[*it]);
            ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        if (ok) ok = exec(db, "COMMIT");
        if (!ok) {
            why = sqlite3_errmsg(db);
            exec(db, "ROLLBACK");
        }
        return ok;
    }

    // A file that was read but could not be opened for writing: try again, keeping what
    // memory holds (the file's values plus this session's changes).
    bool reopen(std::string& why) {
        auto now = Clock::now();
        if (lastReopen != Clock::time_point{} && now - lastReopen < kReopenInterval) {
            why = "not writable yet";
            return false;
        }
        lastReopen = now;
        std::map<std::string, int> kept = values;
        int rc = 0;
        removeReadOnlyShm();
        bool ok = open(why, rc);
        values = std::move(kept);
        if (ok) {
            reopenPending = false;
            // Every value this session holds that differs from the file goes in the write.
            for (const auto& [key, v] : values) dirty.insert(key);
        }
        return ok;
    }

    bool flushLocked() {
        soonSince.reset();
        if (neverWrite) {
            dirty.clear();
            return false;
        }
        if (!db && !reopenPending) {
            dirty.clear();
            return path.empty() || path == ":memory:";
        }
        if (dirty.empty()) return true;
        std::string why;
        bool ok = (db || reopen(why)) && write(why);
        if (!ok) {
            // The changes stay dirty, so the next flush tries them again. One line per run
            // of failures keeps a full disk from flooding the log.
            if (!failing)
                logLine(
                    "settings store %s: cannot write (%s); the file keeps its last saved "
                    "state and the game goes on from memory",
                    path.c_str(), why.c_str());
            failing = true;
            return false;
        }
        if (failing) logLine("settings store %s: writing again", path.c_str());
        failing = false;
        dirty.clear();
        return true;
    }
};

SettingsStore::SettingsStore(const std::string& path) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.path = path;
    if (path.empty() || path == ":memory:") return;
    std::string why;
    int rc = 0;
    if (!m.lock()) {
        m.heldElsewhere = m.neverWrite = true;
        if (m.readOnly(why, rc))
            logLine(
                "settings store %s: in use by another copy of the game; reading it "
                "without writing",
                path.c_str());
        else
            logLine(
                "settings store %s: in use by another copy of the game and cannot be "
                "read (%s); keeping settings in memory only",
                path.c_str(), why.c_str());
        return;
    }
    m.removeReadOnlyShm();  // SQLite would open it read-only and fail every write later
    if (m.open(why, rc)) return;
    if (!fileExists(path)) {
        logLine("settings store %s: cannot be created (%s); keeping settings in memory only",
                path.c_str(), why.c_str());
        return;
    }
    if (!isCorruption(rc)) {
        std::string firstWhy = why;
        if (m.readOnly(why, rc)) {
            m.reopenPending = true;
            m.failing = true;  // this line says it; the next says when writing works again
            m.lastReopen = Clock::now();
            logLine(
                "settings store %s: cannot be opened for writing (%s); playing on from "
                "the %zu values read, the file left as it is; writing is tried again later",
                path.c_str(), firstWhy.c_str(), m.values.size());
            return;
        }
        if (!isCorruption(rc)) {
            m.neverWrite = true;
            logLine(
                "settings store %s: cannot be read (%s); the file is left as it is and "
                "this session keeps its settings in memory only",
                path.c_str(), firstWhy.c_str());
            return;
        }
    }
    std::string aside = moveAside(path);
    if (aside.empty()) {
        logLine(
            "settings store %s: unusable (%s) and cannot be moved aside; keeping "
            "settings in memory only",
            path.c_str(), why.c_str());
        return;
    }
    std::string again;
    if (m.open(again, rc))
        logLine("settings store %s: unusable (%s); moved to %s, starting a fresh profile",
                path.c_str(), why.c_str(), aside.c_str());
    else
        logLine(
            "settings store %s: unusable (%s); moved to %s, and a fresh one cannot be "
            "created (%s); keeping settings in memory only",
            path.c_str(), why.c_str(), aside.c_str(), again.c_str());
}

SettingsStore::~SettingsStore() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->soonSince) impl_->flushLocked();
}

int SettingsStore::getInt(const std::string& key) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->values.find(key);
    return it == impl_->values.end() ? 0 : it->second;
}

void SettingsStore::setInt(const std::string& key, int value) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto [it, inserted] = impl_->values.try_emplace(key, value);
    if (!inserted) {
        if (it->second == value) return;
        it->second = value;
    }
    impl_->dirty.insert(key);
}

bool SettingsStore::flush() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->flushLocked();
}

void SettingsStore::flushSoon() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->soonSince) impl_->soonSince = Clock::now();
}

void SettingsStore::flushIfDue() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->soonSince) return;
    if (Clock::now() - *impl_->soonSince < std::chrono::duration<double>(kCoalesceSeconds)) return;
    impl_->flushLocked();
}

std::map<std::string, int> SettingsStore::all() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->values;
}

const std::string& SettingsStore::path() const {
    return impl_->path;
}

bool SettingsStore::heldByAnotherProcess() const {
    return impl_->heldElsewhere;
}

}  // namespace eng
