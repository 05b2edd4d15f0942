// The persistent key/value settings store: integers under text keys, in one SQLite file
// (journal WAL, synchronous FULL).
//
// Reads come from memory. set() changes memory only; flush() writes every change since
// the last flush in one committed transaction, so a flush is applied whole or not at all.
// Thread-safe: host callbacks may call it from another thread.
// A file that cannot be opened or fails its integrity check is moved aside under a
// timestamped name (never deleted) and a fresh store is started. A failed flush keeps the
// file as it was; the store goes on from memory and logs one line.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace eng {

class SettingsStore {
public:
    // path "" or ":memory:": a store that lives in memory only.
    explicit SettingsStore(const std::string& path);
    ~SettingsStore();
    int getInt(const std::string& key) const;  // 0 when absent
    void setInt(const std::string& key, int value);
    bool flush();  // false when the write failed (logged)
    // Every key and value, for the state dump.
    std::map<std::string, int> all() const;
    const std::string& path() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
