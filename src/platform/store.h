// The persistent key/value settings store: integers under text keys, in one SQLite file
// (journal WAL, synchronous FULL).
//
// Reads come from memory. set() changes memory only; flush() writes every change since
// the last flush in one committed transaction, so a flush is applied whole or not at all.
// Thread-safe: host callbacks may call it from another thread.
//
// Opening, the file is treated by what SQLite says about it:
// - not a database, or damaged (its integrity check fails): moved aside under a timestamped
//   name (never deleted) and a fresh store is started;
// - any other failure (a full disk, a read-only folder, a lock held too long): the file
//   is left exactly as it is. What can be read is played on from memory and writing is
//   tried again at later flushes; when nothing can be read, the session keeps its settings
//   in memory only and never writes, so defaults never overwrite the player's values.
// Either way one log line says what happened. A failed flush keeps the file as it was;
// the store goes on from memory and logs one line.
//
// One process at a time: the store takes an exclusive lock (flock) on a file beside the
// profile, "<path>.lock"; where flock fails (a file system without locks, a lock file that
// is no regular file or cannot be opened) an exclusive-create file "<path>.owner" holding
// "<pid> <host>" stands in, stale once that process of this machine is gone. A store whose
// lock another process holds reads the file but never writes it (heldByAnotherProcess());
// one that can have neither lock reads it and writes only once a later flush gets one.
//
// A file opened read-only is written again only key by key: a key this session changed
// where the file still holds the value read at opening; never a state older than the
// file's.
//
// Only a regular file (or none yet) is a profile: anything else is kept in memory only.
//
// Stored values wider than 32 bits are clamped to the int range when read.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace eng {

// Why the store is not saving, for the player's notice.
enum class SaveProblem { None, DiskFull, ReadOnly, InUse, NoLock, Unreadable, WriteError };
// A short English text for it ("the disk is full"); "" for None.
const char* saveProblemText(SaveProblem p);

class SettingsStore {
public:
    // path "" or ":memory:": a store that lives in memory only.
    explicit SettingsStore(const std::string& path);
    // Writes what flushSoon() still holds back.
    ~SettingsStore();
    int getInt(const std::string& key) const;  // 0 when absent
    void setInt(const std::string& key, int value);
    bool flush();  // false when the write failed (logged)
    // For changes too frequent to flush one by one (stars picked up in play): the next
    // flushIfDue() at least kCoalesceSeconds after the first such request flushes. Any
    // flush() in between takes them along.
    void flushSoon();
    // Called every frame; flushes when a flushSoon() request is due.
    void flushIfDue();
    static constexpr double kCoalesceSeconds = 0.5;
    // A file read but not writable at opening: flushes try to open it again at most this
    // often (each try may wait for a lock), and write everything memory holds once it opens.
    static constexpr double kReopenSeconds = 2;
    // Every key and value, for the state dump.
    std::map<std::string, int> all() const;
    const std::string& path() const;
    // Another process holds the profile's lock: this store only reads.
    bool heldByAnotherProcess() const;
    // None while changes reach the file (and always for a store in memory); otherwise why
    // they do not, until a flush writes again.
    SaveProblem saveProblem() const;
    // A flush had something to write and no flush has written anything.
    bool savedNothing() const;
    // Asked by saveProblem() while the store itself has none: a host whose copies of the
    // file outlive it elsewhere (the browser's storage) reports their failures here.
    void setSaveProbe(std::function<SaveProblem()> probe);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
