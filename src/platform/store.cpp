#include "platform/store.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <sys/stat.h>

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

}  // namespace

struct SettingsStore::Impl {
    std::string path;
    sqlite3* db = nullptr;
    mutable std::mutex mutex;
    std::map<std::string, int> values;
    std::set<std::string> dirty;  // keys changed since the last successful flush
    bool failing = false;         // a flush failed and has not succeeded since

    ~Impl() { close(); }

    void close() {
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    // Opens the file, checks it and loads every value. False leaves nothing open.
    bool open(std::string& why) {
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        if (rc != SQLITE_OK) {
            why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            close();
            return false;
        }
        sqlite3_busy_timeout(db, 2000);
        if (!integrityOk(why) || !exec(db, "PRAGMA journal_mode=WAL") ||
            !exec(db, "PRAGMA synchronous=FULL") ||
            !exec(db, "CREATE TABLE IF NOT EXISTS settings ("
                      "key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)") ||
            !load(why)) {
            if (why.empty()) why = sqlite3_errmsg(db);
            close();
            values.clear();
            return false;
        }
        return true;
    }

    bool integrityOk(std::string& why) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
            why = sqlite3_errmsg(db);
            return false;
        }
        bool ok = false;
        if (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(st, 0);
            ok = text && std::string(reinterpret_cast<const char*>(text)) == "ok";
            if (!ok) why = firstLine(text ? reinterpret_cast<const char*>(text) : "");
        } else {
            why = sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
        return ok;
    }

    bool load(std::string& why) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &st, nullptr) !=
            SQLITE_OK) {
            why = sqlite3_errmsg(db);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char* key = sqlite3_column_text(st, 0);
            int keyLen = sqlite3_column_bytes(st, 0);
            if (key)
                values[std::string(reinterpret_cast<const char*>(key), keyLen)] =
                    sqlite3_column_int(st, 1);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            why = sqlite3_errmsg(db);
            return false;
        }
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
};

SettingsStore::SettingsStore(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    if (path.empty() || path == ":memory:") return;
    std::string why;
    if (impl_->open(why)) return;
    if (!fileExists(path)) {
        logLine("settings store %s: cannot be created (%s); keeping settings in memory only",
                path.c_str(), why.c_str());
        return;
    }
    std::string aside = moveAside(path);
    if (aside.empty()) {
        logLine("settings store %s: unusable (%s) and cannot be moved aside; keeping "
                "settings in memory only", path.c_str(), why.c_str());
        return;
    }
    std::string again;
    if (impl_->open(again))
        logLine("settings store %s: unusable (%s); moved to %s, starting a fresh profile",
                path.c_str(), why.c_str(), aside.c_str());
    else
        logLine("settings store %s: unusable (%s); moved to %s, and a fresh one cannot be "
                "created (%s); keeping settings in memory only",
                path.c_str(), why.c_str(), aside.c_str(), again.c_str());
}

SettingsStore::~SettingsStore() = default;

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
    if (!impl_->db) {
        impl_->dirty.clear();
        return impl_->path.empty() || impl_->path == ":memory:";
    }
    if (impl_->dirty.empty()) return true;
    std::string why;
    if (!impl_->write(why)) {
        // The changes stay dirty, so the next flush tries them again. One line per run of
        // failures keeps a full disk from flooding the log.
        if (!impl_->failing)
            logLine("settings store %s: cannot write (%s); the file keeps its last saved "
                    "state and the game goes on from memory",
                    impl_->path.c_str(), why.c_str());
        impl_->failing = true;
        return false;
    }
    if (impl_->failing) logLine("settings store %s: writing again", impl_->path.c_str());
    impl_->failing = false;
    impl_->dirty.clear();
    return true;
}

std::map<std::string, int> SettingsStore::all() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->values;
}

const std::string& SettingsStore::path() const { return impl_->path; }

}  // namespace eng
