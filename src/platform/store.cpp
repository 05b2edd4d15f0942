#include "platform/store.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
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

// What a failed open or write tells the player about, by SQLite's code.
SaveProblem problemFor(int rc) {
    switch (rc & 0xff) {
        case SQLITE_FULL:
            return SaveProblem::DiskFull;
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return SaveProblem::ReadOnly;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return SaveProblem::InUse;
        default:
            return SaveProblem::WriteError;
    }
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "?";
    return name;
}

// The fallback lock's content: "<pid> <host>".
struct Owner {
    long pid = 0;
    std::string host;
    bool valid = false;
};

Owner readOwner(const std::string& file) {
    Owner o;
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return o;
    char buf[300] = {};
    struct stat st;
    ssize_t n = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, buf, sizeof buf - 1) : -1;
    ::close(fd);
    if (n <= 0) return o;
    char host[260] = {};
    if (std::sscanf(buf, "%ld %255s", &o.pid, host) == 2 && o.pid > 0) {
        o.host = host;
        o.valid = true;
    }
    return o;
}

// The fallback locks this process holds (a store of its own may hold one).
std::mutex gOwnedMutex;
std::set<std::string> gOwned;

bool ownedHere(const std::string& file) {
    std::lock_guard<std::mutex> lock(gOwnedMutex);
    return gOwned.count(file) > 0;
}

// The process a fallback lock names still runs. Our own pid is ours only while one of this
// process's stores holds that lock: otherwise a crashed process had the same pid (in a
// container every start may get the same one).
bool ownerAlive(const Owner& o, const std::string& file) {
    if (!o.valid) return false;
    if (o.host != hostName()) return true;  // cannot be checked from here
    if (o.pid == ::getpid()) return ownedHere(file);
    return ::kill(static_cast<pid_t>(o.pid), 0) == 0 || errno == EPERM;
}

// A WAL file with commits in it: what an immutable read would not see.
bool hasLiveWal(const std::string& path) {
    struct stat st;
    return ::stat((path + "-wal").c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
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
    std::string holder;  // who holds the fallback lock, when another process does
    int lockFd = -1;
    std::string ownerFile;  // the fallback lock this store made, "" when none
    bool locked = false;    // either lock is ours: the store may write
    std::string lockWhy;    // why no lock could be had
    // The values as read from a file opened read-only: what a later reopen compares with
    // the file's values then, so that nothing older than the file's is written back.
    std::map<std::string, int> base;
    SaveProblem problem = SaveProblem::None;
    int sysErrno = 0;   // the system's error behind SQLite's last failure
    int lockErrno = 0;  // why the fallback lock could not be made

    SaveProblem problemOf(int rc) const {
        if (sysErrno == ENOSPC || sysErrno == EFBIG || sysErrno == EDQUOT)
            return SaveProblem::DiskFull;
        return problemFor(rc);
    }
    // No lock because the folder cannot be written to is a read-only profile to the player.
    SaveProblem noLockProblem() const {
        bool readOnlyFolder = lockErrno == EACCES || lockErrno == EROFS || lockErrno == EPERM;
        return readOnlyFolder ? SaveProblem::ReadOnly : SaveProblem::NoLock;
    }
    bool wantedToWrite = false;          // a flush had something to write
    bool wroteOnce = false;              // a flush wrote
    bool staleRead = false;              // read without the commits still in the write-ahead log
    std::function<SaveProblem()> probe;  // the host's word on copies kept elsewhere
    std::optional<Clock::time_point> soonSince;  // first flushSoon() not yet flushed

    ~Impl() {
        close();
        unlock();
    }

    void unlock() {
        if (lockFd >= 0) ::close(lockFd);  // releases the lock
        lockFd = -1;
        if (!ownerFile.empty()) {
            Owner o = readOwner(ownerFile);
            if (o.valid && o.pid == ::getpid() && o.host == hostName()) ::unlink(ownerFile.c_str());
            std::lock_guard<std::mutex> owned(gOwnedMutex);
            gOwned.erase(ownerFile);
        }
        ownerFile.clear();
        locked = false;
    }

    void close() {
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    enum class Lock { Held, HeldElsewhere, Unavailable };

    // The lock beside the file: flock on "<path>.lock". Where flock does not work (a
    // file system without locks, a lock file that is no file or cannot be opened), an
    // exclusive-create file "<path>.owner" naming the holder's pid and host; one naming a
    // process of this machine that is gone is stale and taken over. Unavailable when
    // neither can be had (a read-only folder): the store then never writes until a later
    // try gets one.
    Lock lock() {
        std::string lockPath = path + ".lock";
        int fd =
            ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        std::string flockWhy;
        if (fd >= 0) {
            struct stat st;
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    // A copy that had to use the fallback lock holds the profile too.
                    Owner o = readOwner(path + ".owner");
                    if (ownerAlive(o, path + ".owner")) {
                        ::close(fd);
                        holder = "pid " + std::to_string(o.pid) + " on " + o.host;
                        return Lock::HeldElsewhere;
                    }
                    lockFd = fd;
                    locked = true;
                    return Lock::Held;
                }
                if (errno == EWOULDBLOCK) {
                    ::close(fd);
                    return Lock::HeldElsewhere;
                }
                flockWhy = std::string("flock: ") + std::strerror(errno);
            } else {
                flockWhy = lockPath + " is not a regular file";
            }
            ::close(fd);
        } else {
            flockWhy = lockPath + ": " + std::strerror(errno);
        }
        return ownerLock(flockWhy);
    }

    Lock ownerLock(const std::string& flockWhy) {
        std::string file = path + ".owner";
        for (int attempt = 0; attempt < 3; ++attempt) {
            int fd =
                ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                std::string text = std::to_string(::getpid()) + " " + hostName() + "\n";
                bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
                          ::fsync(fd) == 0;
                ::close(fd);
                if (!ok) {
                    ::unlink(file.c_str());
                    lockWhy = flockWhy + "; " + file + " cannot be written";
                    return Lock::Unavailable;
                }
                ownerFile = file;
                locked = true;
                std::lock_guard<std::mutex> owned(gOwnedMutex);
                gOwned.insert(file);
                return Lock::Held;
            }
            if (errno != EEXIST) {
                lockErrno = errno;
                lockWhy = flockWhy + "; " + file + ": " + std::strerror(lockErrno);
                return Lock::Unavailable;
            }
            Owner o = readOwner(file);
            struct stat st;
            bool old = ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                       std::time(nullptr) - st.st_mtime > 5;
            // Unreadable and old (a crash while it was being written), or naming a process
            // of this machine that is gone: stale.
            bool stale = o.valid ? !ownerAlive(o, file) : old;
            if (!stale) {
                holder = o.valid ? "pid " + std::to_string(o.pid) + " on " + o.host : "see " + file;
                return Lock::HeldElsewhere;
            }
            ::unlink(file.c_str());
        }
        lockWhy = flockWhy + "; " + file + " keeps coming back";
        return Lock::Unavailable;
    }

    // Opens the file for writing, checks it and loads every value. False leaves nothing
    // open; rc is SQLite's code for what failed.
    bool open(std::string& why, int& rc) {
        rc =
            sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sysErrno = db ? sqlite3_system_errno(db) : 0;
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
        sysErrno = sqlite3_system_errno(db);
        return false;
    }

    static std::string uriFor(const std::string& file) {
        std::string uri = "file:";
        for (char c : file) {
            if (c == '?' || c == '#' || c == '%') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                uri += hex;
            } else {
                uri += c;
            }
        }
        return uri;
    }

    // Opens `uri` read-only and loads its values; rc and why say what failed.
    bool readFrom(const std::string& uri, std::string& why, int& rc) {
        rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        bool ok = false;
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            sqlite3_busy_timeout(db, 500);
            values.clear();
            ok = integrityOk(why, rc) && load(why, rc);
        } else {
            why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sysErrno = db ? sqlite3_system_errno(db) : 0;
        }
        close();
        return ok;
    }

    // A file with a write-ahead log that cannot be read in place (a read-only mount with
    // no "-shm"): the file and its log are copied to a private temporary folder, where
    // SQLite can build its index and read the log.
    bool readCopyWithWal(std::string& why, int& rc) {
        namespace fs = std::filesystem;
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnello-read-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return false;
        std::error_code ec;
        fs::path copy = fs::path(tmpl) / "profile.sqlite";
        bool ok = fs::copy_file(path, copy, ec) &&
                  fs::copy_file(path + "-wal", copy.string() + "-wal", ec) &&
                  readFrom(uriFor(copy.string()), why, rc);
        fs::remove_all(tmpl, ec);
        return ok;
    }

    // Reads the values of a file that cannot be opened for writing: read-only first (which
    // sees the write-ahead log), then from a copy with its log, then as an immutable file
    // (no lock, no shared memory: a folder or disk that allows nothing else still reads;
    // commits still in the log are not seen then, which `staleRead` records).
    bool readOnly(std::string& why, int& rc) {
        staleRead = false;
        if (readFrom(uriFor(path), why, rc)) return finishRead();
        if (isCorruption(rc)) return failRead();
        bool wal = hasLiveWal(path);
        std::string firstWhy = why;
        int firstRc = rc;
        if (wal && readCopyWithWal(why, rc)) return finishRead();
        if (readFrom(uriFor(path) + "?immutable=1", why, rc)) {
            staleRead = wal;
            return finishRead();
        }
        if (!isCorruption(rc)) {
            why = firstWhy;
            rc = firstRc;
        }
        return failRead();
    }
    bool finishRead() {
        base = values;
        return true;
    }
    bool failRead() {
        values.clear();
        return false;
    }

    bool integrityOk(std::string& why, int& rc) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            why = sqlite3_errmsg(db);
            sysErrno = sqlite3_system_errno(db);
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
            sysErrno = sqlite3_system_errno(db);
        }
        sqlite3_finalize(st);
        return ok;
    }

    bool load(std::string& why, int& rc) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &st, nullptr);
        if (rc != SQLITE_OK) {
            why = sqlite3_errmsg(db);
            sysErrno = sqlite3_system_errno(db);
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
            sysErrno = sqlite3_system_errno(db);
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
    bool write(std::string& why, int& rc) {
        if (!exec(db, "BEGIN IMMEDIATE")) {
            why = sqlite3_errmsg(db);
            sysErrno = sqlite3_system_errno(db);
            rc = sqlite3_extended_errcode(db);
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
            sysErrno = sqlite3_system_errno(db);
            rc = sqlite3_extended_errcode(db);
            exec(db, "ROLLBACK");
        }
        return ok;
    }

    // A file that was read but could not be opened for writing: try again. What the file
    // holds then is compared with what was read at opening: a key this session changed
    // takes the session's value only where the file still holds the value read (the file
    // may have moved on: commits that could not be read, another program); every other key
    // takes the file's. So nothing older than the file's state is ever written back.
    bool reopen(std::string& why) {
        auto now = Clock::now();
        if (lastReopen != Clock::time_point{} && now - lastReopen < kReopenInterval) {
            why = "not writable yet";
            return false;
        }
        lastReopen = now;
        if (!locked) {
            Lock l = lock();
            if (l != Lock::Held) {
                why = l == Lock::HeldElsewhere ? "another copy of the game holds the lock"
                                               : "no lock: " + lockWhy;
                problem = l == Lock::HeldElsewhere ? SaveProblem::InUse : noLockProblem();
                return false;
            }
        }
        std::map<std::string, int> kept = std::move(values);
        values.clear();
        int rc = 0;
        removeReadOnlyShm();
        bool ok = open(why, rc);
        if (!ok) {
            values = std::move(kept);
            problem = problemOf(rc);
            return false;
        }
        reopenPending = false;
        dirty.clear();
        int kepttheirs = 0;
        for (const auto& [key, v] : kept) {
            auto read = base.find(key);
            if (read != base.end() && read->second == v) continue;  // not changed here
            auto file = values.find(key);
            bool fileMoved = (file == values.end()) != (read == base.end()) ||
                             (file != values.end() && file->second != read->second);
            if (fileMoved) {
                ++kepttheirs;
                continue;
            }
            values[key] = v;
            dirty.insert(key);
        }
        if (kepttheirs)
            logLine(
                "settings store %s: %d value(s) changed in the file since it was read; the "
                "file's values kept",
                path.c_str(), kepttheirs);
        base.clear();
        return true;
    }

    bool flushLocked() {
        soonSince.reset();
        if (neverWrite) {
            if (!dirty.empty()) wantedToWrite = true;
            dirty.clear();
            return false;
        }
        if (!db && !reopenPending) {
            dirty.clear();
            return path.empty() || path == ":memory:";
        }
        if (dirty.empty()) return true;
        wantedToWrite = true;
        std::string why;
        int rc = 0;
        bool ok = (db || reopen(why)) && write(why, rc);
        if (!ok) {
            if (db) problem = problemOf(rc);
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
        problem = SaveProblem::None;
        wroteOnce = true;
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
    // SQLite would open a device or a pipe like a file (and hang on a pipe, or make its
    // journal beside a device): only a regular file, or none yet, is a profile.
    if (struct stat st; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m.neverWrite = true;
        m.problem = SaveProblem::Unreadable;
        logLine("settings store %s: not a regular file; keeping settings in memory only",
                path.c_str());
        return;
    }
    Impl::Lock lock = m.lock();
    if (lock == Impl::Lock::HeldElsewhere) {
        m.heldElsewhere = m.neverWrite = true;
        m.problem = SaveProblem::InUse;
        std::string who = m.holder.empty() ? "" : " (" + m.holder + ")";
        // The host says it in its own line (the desktop refuses to start).
        if (m.readOnly(why, rc))
            logDebug(
                "settings store %s: in use by another copy of the game%s; reading it "
                "without writing",
                path.c_str(), who.c_str());
        else
            logDebug(
                "settings store %s: in use by another copy of the game%s and cannot be "
                "read (%s); keeping settings in memory only",
                path.c_str(), who.c_str(), why.c_str());
        return;
    }
    if (lock == Impl::Lock::Unavailable) {
        // Two unlocked copies would overwrite each other: read, and write only once a
        // later try gets a lock.
        m.problem = m.noLockProblem();
        m.reopenPending = true;
        m.failing = true;
        m.lastReopen = Clock::now();
        if (!fileExists(path)) {
            logLine(
                "settings store %s: cannot be opened for writing (no lock can be had: %s); "
                "playing on from memory; writing is tried again later",
                path.c_str(), m.lockWhy.c_str());
        } else if (m.readOnly(why, rc)) {
            logLine(
                "settings store %s: cannot be opened for writing (no lock can be had: %s); "
                "playing on from the %zu values read, the file left as it is; writing is "
                "tried again later",
                path.c_str(), m.lockWhy.c_str(), m.values.size());
        } else {
            m.reopenPending = false;
            m.neverWrite = true;
            logLine(
                "settings store %s: cannot be read (%s) and no lock can be had (%s); the "
                "file is left as it is and this session keeps its settings in memory only",
                path.c_str(), why.c_str(), m.lockWhy.c_str());
        }
        return;
    }
    m.removeReadOnlyShm();  // SQLite would open it read-only and fail every write later
    if (m.open(why, rc)) return;
    if (!fileExists(path)) {
        m.neverWrite = true;
        m.problem = m.problemOf(rc);
        logLine("settings store %s: cannot be created (%s); keeping settings in memory only",
                path.c_str(), why.c_str());
        return;
    }
    if (!isCorruption(rc)) {
        std::string firstWhy = why;
        int firstRc = rc;
        if (m.readOnly(why, rc)) {
            m.reopenPending = true;
            m.failing = true;  // this line says it; the next says when writing works again
            m.problem = m.problemOf(firstRc);
            m.lastReopen = Clock::now();
            logLine(
                "settings store %s: cannot be opened for writing (%s); playing on from "
                "the %zu values read%s, the file left as it is; writing is tried again later",
                path.c_str(), firstWhy.c_str(), m.values.size(),
                m.staleRead ? " (without the last commits, still in its write-ahead log)" : "");
            return;
        }
        if (!isCorruption(rc)) {
            m.neverWrite = true;
            m.problem = SaveProblem::Unreadable;
            logLine(
                "settings store %s: cannot be read (%s); the file is left as it is and "
                "this session keeps its settings in memory only",
                path.c_str(), firstWhy.c_str());
            return;
        }
    }
    std::string aside = moveAside(path);
    if (aside.empty()) {
        m.neverWrite = true;
        m.problem = SaveProblem::Unreadable;
        logLine(
            "settings store %s: unusable (%s) and cannot be moved aside; keeping "
            "settings in memory only",
            path.c_str(), why.c_str());
        return;
    }
    std::string again;
    if (m.open(again, rc)) {
        logLine("settings store %s: unusable (%s); moved to %s, starting a fresh profile",
                path.c_str(), why.c_str(), aside.c_str());
    } else {
        m.neverWrite = true;
        m.problem = m.problemOf(rc);
        logLine(
            "settings store %s: unusable (%s); moved to %s, and a fresh one cannot be "
            "created (%s); keeping settings in memory only",
            path.c_str(), why.c_str(), aside.c_str(), again.c_str());
    }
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

namespace eng {

SaveProblem SettingsStore::saveProblem() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const Impl& m = *impl_;
    if (m.path.empty() || m.path == ":memory:") return SaveProblem::None;
    if (m.problem != SaveProblem::None) return m.problem;
    if (m.neverWrite || m.reopenPending || m.failing) return SaveProblem::WriteError;
    return m.probe ? m.probe() : SaveProblem::None;
}

void SettingsStore::setSaveProbe(std::function<SaveProblem()> probe) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->probe = std::move(probe);
}

bool SettingsStore::savedNothing() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->wantedToWrite && !impl_->wroteOnce;
}

const char* saveProblemText(SaveProblem p) {
    switch (p) {
        case SaveProblem::None:
            return "";
        case SaveProblem::DiskFull:
            return "the disk is full";
        case SaveProblem::ReadOnly:
            return "the profile is read-only";
        case SaveProblem::InUse:
            return "the profile is in use";
        case SaveProblem::NoLock:
            return "the profile cannot be locked";
        case SaveProblem::Unreadable:
            return "the profile cannot be read";
        case SaveProblem::WriteError:
            break;
    }
    return "the profile cannot be written";
}

}  // namespace eng
