#include "platform/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "common/profile_file.h"

namespace fs = std::filesystem;
using eng::SettingsStore;

namespace {

class StoreTest : public test_common::ProfileFileTest {
protected:
    // Names ending in .db-wal are skipped, so a journal moved along with a broken database does
    // not count as a second rejected file.
    std::vector<fs::path> movedAside() const {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind("profile.db.broken-", 0) == 0 &&
                e.path().extension() != ".db-wal")
                out.push_back(e.path());
        return out;
    }
};

// Reads the file the way a fresh process would, without repairing anything.
struct RawState {
    // Stays false when the file cannot be opened or the check cannot run, so such a file counts as
    // damaged.
    bool intact = false;
    std::map<std::string, int> values;
};

// Opens without SQLITE_OPEN_CREATE, so a missing file gives a default RawState instead of leaving
// a new empty database behind.
RawState readRaw(const std::string& path) {
    RawState r;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db);
        return r;
    }
    sqlite3_stmt* st = nullptr;
    // An undamaged database answers with the single row "ok"; otherwise the rows describe
    // problems, so the first one settles it.
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        r.intact = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    // Must come before st is reused, and an unfinalized statement would make sqlite3_close refuse.
    // Finalizing null does nothing.
    sqlite3_finalize(st);
    // Without a settings table the prepare fails and values stays empty.
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            r.values[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                sqlite3_column_int(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
}

}  // namespace

TEST_F(StoreTest, FlushedValuesSurviveAReopenAndUnflushedOnesDoNot) {
    {
        SettingsStore s(path_);
        EXPECT_EQ(s.getInt("star"), 0);
        s.setInt("star", 120);
        s.setInt("best", -7);
        ASSERT_TRUE(s.flush());
        s.setInt("star", 999);  // never flushed
        s.setInt("later", 1);
        EXPECT_EQ(s.getInt("star"), 999);
    }
    // Read back from the file: star is the flushed 120, not 999, and "later" gives 0 like a key
    // that was never set. Destroying a store does not write plain setInt changes.
    SettingsStore s(path_);
    EXPECT_EQ(s.getInt("star"), 120);
    EXPECT_EQ(s.getInt("best"), -7);
    EXPECT_EQ(s.getInt("later"), 0);
    EXPECT_EQ(s.all().size(), 2u);
    EXPECT_TRUE(movedAside().empty());
}

TEST_F(StoreTest, InMemoryStoreKeepsValuesAndWritesNothing) {
    SettingsStore s("");
    s.setInt("a", 3);
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(s.getInt("a"), 3);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(StoreTest, KeyMadeOfSqlIsStoredAsText) {
    // Pasted into a quoted SQL literal, the first key would end the literal and drop the table.
    // The second mixes both kinds of quote with ?1 and :name, which SQL would read as parameters.
    const std::string evil = "x', 1); DROP TABLE settings; --";
    const std::string quote = "it's \"quoted\" ?1 :name";
    {
        SettingsStore s(path_);
        s.setInt(evil, 5);
        s.setInt(quote, 6);
        s.setInt("plain", 7);
        ASSERT_TRUE(s.flush());
    }
    RawState raw = readRaw(path_);
    ASSERT_TRUE(raw.intact);
    EXPECT_EQ(raw.values.size(), 3u);
    EXPECT_EQ(raw.values[evil], 5);
    EXPECT_EQ(raw.values[quote], 6);
    EXPECT_EQ(raw.values["plain"], 7);
}

TEST_F(StoreTest, CorruptFileIsMovedAsideAndAFreshStoreStarts) {
    const std::string garbage(8192, 'Z');
    // The temporary stream closes at the end of this statement, so all 8192 bytes are in the file
    // before the store opens it.
    std::ofstream(path_, std::ios::binary) << garbage;
    {
        SettingsStore s(path_);
        EXPECT_TRUE(s.all().empty());
        s.setInt("star", 3);
        EXPECT_TRUE(s.flush());
    }
    auto aside = movedAside();
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0], std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, garbage);  // moved, never deleted or rewritten
    // Opening the same path again shows that the fresh store was written under the original name.
    SettingsStore again(path_);
    EXPECT_EQ(again.getInt("star"), 3);
}

TEST_F(StoreTest, DamagedPagesFailTheIntegrityCheckAndAreMovedAside) {
    {
        SettingsStore s(path_);
        for (int i = 0; i < 400; ++i) s.setInt("key_" + std::to_string(i), i);
        ASSERT_TRUE(s.flush());
    }
    // Fold the journal into the main file, then scribble over a page in the middle of it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    auto size = fs::file_size(path_);
    ASSERT_GT(size, 8192u);
    {
        // in together with out keeps the existing contents; out alone would truncate the file.
        std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
        // With size above 8192 the offset is at least 4096, so the header at the start stays
        // intact and the 1024 bytes end inside the file without growing it.
        f.seekp(static_cast<std::streamoff>(size / 2));
        std::string junk(1024, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    SettingsStore s(path_);
    EXPECT_EQ(movedAside().size(), 1u);
    EXPECT_TRUE(s.all().empty());
}

TEST_F(StoreTest, FailedWriteKeepsTheOldFileAndTheGameGoesOnFromMemory) {
    {
        SettingsStore s(path_);
        s.setInt("star", 10);
        ASSERT_TRUE(s.flush());
    }
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The limit applies to a single process, so the child takes it and the parent can still work
    // normally. The child reports through its exit code, and _exit keeps it from running the
    // parent's test cleanup.
    if (pid == 0) {
        // A full disk, as the process sees it: no file may grow past its present size.
        SettingsStore s(path_);
        // Has to precede the large write: by default the signal for exceeding the limit kills the
        // process, while ignoring it turns the write into an ordinary error that flush can report.
        test_common::ignore_file_size_signal();  // as the host does
        test_common::limit_file_size(4096);
        for (int i = 0; i < 2000; ++i) s.setInt("bulk_" + std::to_string(i), i);
        s.setInt("star", 99);
        bool flushed = s.flush();
        bool fromMemory = s.getInt("star") == 99 && s.getInt("bulk_1999") == 1999;
        _exit(!flushed && fromMemory ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    RawState raw = readRaw(path_);
    EXPECT_TRUE(raw.intact);
    // The exact comparison also rules out a partial flush: none of the bulk keys may appear.
    EXPECT_EQ(raw.values, (std::map<std::string, int>{{"star", 10}}));
    EXPECT_TRUE(movedAside().empty());
}

TEST_F(StoreTest, CallsFromAnotherThreadAreSafe) {
    SettingsStore s(path_);
    std::thread host([&] {
        for (int i = 0; i < 2000; ++i) {
            s.setInt("video_continue", i);
            if (i % 100 == 0) s.flush();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        s.setInt("star", i);
        (void)s.getInt("video_continue");
        (void)s.all();
        if (i % 100 == 0) s.flush();
    }
    // The last flush inside either loop is at i = 1900, so later values may exist only in memory.
    // Joining first lets the final flush store 1999 for both keys.
    host.join();
    ASSERT_TRUE(s.flush());
    SettingsStore again(path_);
    EXPECT_EQ(again.getInt("video_continue"), 1999);
    EXPECT_EQ(again.getInt("star"), 1999);
}

// A process killed at any moment of a flush leaves either the previous flush or the new
// one, whole, never a mixture and never a damaged file.
TEST_F(StoreTest, KillDuringFlushesLeavesOneWholeFlush) {
    constexpr int kKeys = 24;
    std::mt19937 rng(12345);
    int lastSeen = 0;
    for (int round = 0; round < 200; ++round) {
        // All 24 keys get the same generation number, so a mixture of two flushes would show as
        // differing values. Counting resumes from the k0 on file, so generations keep rising
        // across rounds.
        auto flushForEver = [this](auto ready) {
            SettingsStore s(path_);
            int gen = s.getInt("k0");
            for (;;) {
                ++gen;
                for (int k = 0; k < kKeys; ++k) s.setInt("k" + std::to_string(k), gen);
                s.flush();
                ready();
            }
        };
        const auto delay = std::uniform_int_distribution<int>(0, 3000)(rng);
        ASSERT_TRUE(test_common::kill_while_working(flushForEver, delay)) << "round " << round;

        RawState raw = readRaw(path_);
        ASSERT_TRUE(raw.intact) << "round " << round;
        ASSERT_EQ(raw.values.size(), static_cast<size_t>(kKeys)) << "round " << round;
        int gen = raw.values["k0"];
        for (auto& [key, value] : raw.values)
            ASSERT_EQ(value, gen) << "round " << round << " key " << key;
        // Equality is allowed because a kill may land before a newer generation is committed; a
        // smaller number would mean that committed data vanished.
        ASSERT_GE(gen, lastSeen) << "a committed flush was lost";
        lastSeen = gen;
    }
    EXPECT_TRUE(movedAside().empty());
}

namespace {

// Changes asked to be flushed soon reach the file on the first frame after the coalescing
// time, in one write, and not before; a store that goes away takes them along.
TEST_F(StoreTest, FlushSoonWritesOnceTheTimeHasCome) {
    {
        SettingsStore s(path_);
        ASSERT_TRUE(s.flush());  // the file exists, empty
        for (int star = 1; star <= 30; ++star) {
            s.setInt("star", star);
            s.flushSoon();
            s.flushIfDue();
        }
        // The 30 calls must finish within kCoalesceSeconds for this to hold.
        EXPECT_EQ(readRaw(path_).values.count("star"), 0u) << "flushed before its time";
        std::this_thread::sleep_for(
            std::chrono::duration<double>(SettingsStore::kCoalesceSeconds + 0.1));
        s.flushIfDue();
        EXPECT_EQ(readRaw(path_).values["star"], 30);
        s.setInt("star", 31);
        // No flushIfDue follows; the store's destruction writes 31, unlike a change made by setInt
        // alone.
        s.flushSoon();
    }
    EXPECT_EQ(readRaw(path_).values["star"], 31);
}

// Only one store writes a file at a time; another (a second copy of the game) reads it
// and writes nothing. Once the first is gone, the next one writes again.
TEST_F(StoreTest, ASecondStoreOnTheFileOnlyReads) {
    {
        SettingsStore first(path_);
        first.setInt("star", 5);
        ASSERT_TRUE(first.flush());
        EXPECT_FALSE(first.heldByAnotherProcess());
        // Both stores live in this one process, yet the second still reports the file as held.
        SettingsStore second(path_);
        EXPECT_TRUE(second.heldByAnotherProcess());
        EXPECT_EQ(second.getInt("star"), 5);
        second.setInt("star", 6);
        EXPECT_FALSE(second.flush());
        EXPECT_EQ(readRaw(path_).values["star"], 5);
    }
    SettingsStore next(path_);
    EXPECT_FALSE(next.heldByAnotherProcess());
    next.setInt("star", 7);
    EXPECT_TRUE(next.flush());
    EXPECT_TRUE(movedAside().empty());
}

}  // namespace

namespace {

// A file another program keeps locked while the store opens is read, not moved aside;
// once the lock is gone a later flush writes what the session changed.
TEST_F(StoreTest, AFileLockedAtOpeningIsReadAndWrittenOnceFree) {
    {
        SettingsStore s(path_);
        s.setInt("star", 40);
        s.setInt("best", 9);
        ASSERT_TRUE(s.flush());
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // The locking mode is set before the first access, and the open transaction then holds the
    // lock while the store opens.
    sqlite3_exec(other,
                 "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM settings;",
                 nullptr, nullptr, nullptr);
    SettingsStore s(path_);
    EXPECT_EQ(s.getInt("star"), 40);
    s.setInt("star", 41);
    EXPECT_FALSE(s.flush());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    // In exclusive locking mode COMMIT alone keeps the file lock; closing the connection releases
    // it.
    sqlite3_close(other);
    // Waits past kReopenSeconds so that the next flush may try the file again.
    std::this_thread::sleep_for(std::chrono::duration<double>(SettingsStore::kReopenSeconds + 0.1));
    EXPECT_TRUE(s.flush());
    // best was not touched in this session, so finding 9 shows the late flush kept the existing
    // contents.
    EXPECT_EQ(readRaw(path_).values, (std::map<std::string, int>{{"best", 9}, {"star", 41}}));
    EXPECT_TRUE(movedAside().empty());
}

}  // namespace

namespace {

// Where flock cannot be used (here the lock file is a folder), the fallback lock keeps a
// second store from writing; it goes with the first store. One naming this very process
// while no store of it holds the lock (a crash, and the same pid again, as in a container)
// is stale and taken over.
TEST_F(StoreTest, TheFallbackLockKeepsOneWriterAndAStaleOneIsTakenOver) {
    std::filesystem::create_directory(path_ + ".lock");
    const std::string owner = path_ + ".owner";
    {
        SettingsStore first(path_);
        first.setInt("star", 5);
        ASSERT_TRUE(first.flush());
        EXPECT_TRUE(std::filesystem::exists(owner));
        SettingsStore second(path_);
        EXPECT_TRUE(second.heldByAnotherProcess());
        second.setInt("star", 6);
        EXPECT_FALSE(second.flush());
    }
    EXPECT_FALSE(std::filesystem::exists(owner));
    std::ofstream(owner) << getpid() << " " << [] {
        char h[256] = {};
        gethostname(h, sizeof h - 1);
        return std::string(h);
    }() << "\n";
    SettingsStore next(path_);
    EXPECT_FALSE(next.heldByAnotherProcess());
    next.setInt("star", 7);
    EXPECT_TRUE(next.flush());
    EXPECT_EQ(readRaw(path_).values["star"], 7);
}

}  // namespace
