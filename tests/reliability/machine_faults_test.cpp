// The real game binary as a child process against the odd corners of a machine: a lock that
// cannot be had the usual way, paths that name links, pipes and devices, a profile whose
// last commits sit in a write-ahead log on a read-only folder, and a quit by signal. Each
// row is one fault; every child runs under an alarm, so a hang fails its row instead of the
// suite.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/leaderboard.h"
#include "reliability/child_game.h"

namespace fs = std::filesystem;

namespace {

using namespace reliability;

// The game sees a file system without locks: every flock() fails with ENOLCK.
void noFlock() {
    setenv("LD_PRELOAD", VARNELLO_NO_FLOCK, 1);
    // A sanitizer build wants its runtime first; the shim holds nothing it would check.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);
}

bool waitFor(const fs::path& file, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// --- the lock -------------------------------------------------------------------------------

struct LockCase {
    const char* name;
    // Spoils the usual lock beside `profile` (flock on "<profile>.lock").
    std::function<void(const fs::path& profile)> spoil;
    std::function<void()> inChild;  // in every copy of the game
    bool asPlayer = false;          // run as "nobody" (when root) on files given to it
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class LockFaults : public ::testing::TestWithParam<LockCase> {};

// A first copy plays on; a second copy on the same profile must be refused while it does
// (exit 1, one line, no sound device opened); once the first is killed outright, a third
// copy takes the profile over and writes it.
TEST_P(LockFaults, SecondCopyRefusedAndAStaleLockTakenOver) {
    const LockCase& c = GetParam();
    TempDir tmp;
    const fs::path data = tmp.path / "data", profile = data / "profile.sqlite";
    fs::create_directories(data);
    writeProfile(profile, {{"star", 120}});
    if (c.spoil) c.spoil(profile);
    const fs::path ready = tmp.path / "ready.json", script = tmp.path / "s.txt";
    spit(script, "10 dump " + ready.string() + "\n");
    if (c.asPlayer) giveAway(tmp.path);
    auto setUp = [&] {
        if (c.inChild) c.inChild();
        if (c.asPlayer) asPlayer()();
    };
    Child first = startGame({"--headless", "--profile", profile.string(), "--frames", "100000000",
                             "--script", script.string()},
                            withAlarm(setUp));
    ASSERT_TRUE(waitFor(ready, std::chrono::seconds(20)));
    Outcome second =
        runGame({"--headless", "--profile", profile.string(), "--frames", "30", "--set", "star=1"},
                tmp.path, withAlarm(setUp));
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_EQ(countOf(second.err, "already running"), 1) << second.err;
    EXPECT_EQ(countOf(second.err, "\n"), 1) << "one line:\n" << second.err;
    kill(first.pid, SIGKILL);
    finishGame(first);
    EXPECT_EQ(readProfile(profile)["star"], 120) << "the second copy wrote";

    Outcome third =
        runGame({"--headless", "--profile", profile.string(), "--frames", "30", "--set", "star=7"},
                tmp.path, withAlarm(setUp));
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(readProfile(profile)["star"], 7) << third.err;
    EXPECT_FALSE(fs::exists(profile.string() + ".owner")) << "the fallback lock was left";
}

const LockCase kLockCases[] = {
    {"FlockFailsWithENOLCK", nullptr, noFlock},
    {"LockFileIsADirectory", [](const fs::path& p) { fs::create_directory(p.string() + ".lock"); },
     nullptr},
    {"LockFileIsADanglingLink",
     [](const fs::path& p) {
         fs::create_symlink("/nonexistent-varnello/lock", p.string() + ".lock");
     },
     nullptr},
    {"LockFileIsAPipe", [](const fs::path& p) { mkfifo((p.string() + ".lock").c_str(), 0600); },
     nullptr},
    // Root's own 0600 lock file, where the player cannot open it (only meaningful as root).
    {"LockFileOfAnotherUser",
     [](const fs::path& p) {
         spit(p.string() + ".lock", "");
         fs::permissions(p.string() + ".lock", fs::perms::owner_read | fs::perms::owner_write,
                         fs::perm_options::replace);
     },
     nullptr, true},
};

INSTANTIATE_TEST_SUITE_P(Lock, LockFaults, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither lock can be had (the usual one spoilt, the folder read-only): one line says so,
// the game plays from the file and never writes it.
TEST(LockFaults, NoLockAtAllPlaysReadOnly) {
    TempDir tmp;
    const fs::path data = tmp.path / "data", profile = data / "profile.sqlite";
    fs::create_directories(data);
    writeProfile(profile, {{"star", 120}, {"balls", 12}});
    const std::string before = slurp(profile);
    giveAway(tmp.path);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const fs::path dump = tmp.path / "dump.json";
    Outcome o = runGame(
        {"--headless", "--profile", profile.string(), "--frames", "60", "--dump", dump.string()},
        tmp.path, withAlarm([] {
            noFlock();
            asPlayer()();
        }));
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(o.status, 1) << "nothing could be saved\n" << o.err;
    EXPECT_EQ(countOf(o.err, "no lock can be had"), 1) << o.err;
    EXPECT_EQ(dumpedProfile(dump)["star"], 120) << o.err;
    EXPECT_EQ(slurp(profile), before);
}

// --- paths that are not regular files ------------------------------------------------------

struct PathCase {
    const char* name;
    // Makes the odd thing at `at` inside the folder `dir`.
    std::function<void(const fs::path& dir, const fs::path& at)> make;
    const char* option;  // "--screenshot" or "--profile"
    const char* line;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class UnsafePaths : public ::testing::TestWithParam<PathCase> {};

// Refused with exit 1 and one line; what was there stays what it was.
TEST_P(UnsafePaths, RefusedAndLeftAsItWas) {
    const PathCase& c = GetParam();
    TempDir tmp;
    const fs::path at = tmp.path / "target";
    c.make(tmp.path, at);
    auto kindBefore = fs::symlink_status(at).type();
    std::vector<std::string> args{"--headless", "--frames", "20", c.option, at.string()};
    if (std::string(c.option) != "--profile")
        args.insert(args.end(), {"--profile", (tmp.path / "p.sqlite").string()});
    Outcome o = runGame(args, tmp.path, withAlarm());
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(countOf(o.err, c.line), 1) << o.err;
    EXPECT_EQ(countOf(o.err, "\n"), 1) << "one line:\n" << o.err;
    EXPECT_EQ(fs::symlink_status(at).type(), kindBefore);
    for (const auto& e : fs::directory_iterator(tmp.path)) {
        std::string name = e.path().filename().string();
        EXPECT_EQ(name.find("-journal"), std::string::npos) << name;
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    }
}

void fifoAt(const fs::path&, const fs::path& at) {
    mkfifo(at.c_str(), 0600);
}
// A link to a pipe of the folder: what a link to a device does, without touching /dev.
void linkToFifo(const fs::path& dir, const fs::path& at) {
    mkfifo((dir / "pipe").c_str(), 0600);
    fs::create_symlink(dir / "pipe", at);
}
void linkToFile(const fs::path& dir, const fs::path& at) {
    spit(dir / "file.png", "mine");
    fs::create_symlink(dir / "file.png", at);
}

const PathCase kPathCases[] = {
    {"ScreenshotOntoAPipe", fifoAt, "--screenshot", "is not a regular file"},
    {"ScreenshotOntoALinkToAPipe", linkToFifo, "--screenshot", "is not a regular file"},
    {"ScreenshotOntoALinkToAFile", linkToFile, "--screenshot", "is not a regular file"},
    {"ProfileIsAPipe", fifoAt, "--profile", "is not a regular file"},
    {"ProfileIsALinkToAPipe", linkToFifo, "--profile", "is not a regular file"},
};

INSTANTIATE_TEST_SUITE_P(Paths, UnsafePaths, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The `screenshot` verb takes the same care as --screenshot.
TEST(UnsafePaths, ScreenshotVerbOntoAPipe) {
    TempDir tmp;
    mkfifo((tmp.path / "pipe").c_str(), 0600);
    spit(tmp.path / "s.txt", "5 screenshot " + (tmp.path / "pipe").string() + "\n");
    Outcome o = runGame({"--headless", "--profile", ":memory:", "--frames", "20", "--script",
                         (tmp.path / "s.txt").string()},
                        tmp.path, withAlarm());
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(countOf(o.err, "is not a regular file"), 1) << o.err;
    EXPECT_EQ(fs::symlink_status(tmp.path / "pipe").type(), fs::file_type::fifo);
}

// --- a write-ahead log on a read-only folder -------------------------------------------------

// The profile's last commits (a purchase, a claim) are still in its "-wal", with no "-shm":
// what a copy of the game killed before its checkpoint leaves, then found on a read-only
// mount. The game must play from the state with the log, and when the folder becomes
// writable during the run, must not write back the state before it.
TEST(ReadOnlyWal, PlaysWithTheLogAndNeverWritesBackOlderState) {
    TempDir tmp;
    const fs::path data = tmp.path / "data", profile = data / "profile.sqlite";
    fs::create_directories(data);
    writeProfile(profile, {{"star", 1500}, {"ball3.png", 0}, {"daily_days_collected", 0}});
    {
        sqlite3* db = nullptr;
        sqlite3_open(profile.c_str(), &db);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_exec(db,
                     "PRAGMA wal_autocheckpoint=0;"
                     "UPDATE settings SET value = 500 WHERE key = 'star';"
                     "UPDATE settings SET value = 1 WHERE key = 'ball3.png';"
                     "UPDATE settings SET value = 2 WHERE key = 'daily_days_collected';",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    fs::remove(profile.string() + "-shm");
    ASSERT_GT(fs::file_size(profile.string() + "-wal"), 0u);
    giveAway(tmp.path);
    const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
    fs::permissions(data, readOnly, fs::perm_options::replace);
    fs::permissions(profile, fs::perms::owner_read, fs::perm_options::replace);
    const fs::path early = tmp.path / "early.json", dump = tmp.path / "dump.json";
    spit(tmp.path / "s.txt", "30 dump " + early.string() + "\n");
    // The run goes on until the folder is writable again and a reopen has had its chance.
    Child c = startGame({"--headless", "--profile", profile.string(), "--frames", "100000000",
                         "--script", (tmp.path / "s.txt").string(), "--dump", dump.string()},
                        withAlarm(asPlayer()));
    ASSERT_TRUE(waitFor(early, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto played = dumpedProfile(early);
    EXPECT_EQ(played["star"], 500);
    EXPECT_EQ(played["ball3.png"], 1);
    EXPECT_EQ(played["daily_days_collected"], 2);
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(profile, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    kill(c.pid, SIGTERM);
    Outcome o = finishGame(c);
    Values after = readProfile(profile);
    EXPECT_EQ(after["star"], 500) << o.err;
    EXPECT_EQ(after["ball3.png"], 1) << o.err;
    EXPECT_EQ(after["daily_days_collected"], 2) << o.err;
    EXPECT_EQ(after["mixpanel_cohort"], -1) << "start-up's writes did not reach the file\n"
                                            << o.err;
}

// --- a quit by signal -------------------------------------------------------------------------

struct SignalCase {
    const char* name;
    int signal;
    int status;
    bool window = false;  // the window host (on SDL's dummy video driver)
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class QuitBySignal : public ::testing::TestWithParam<SignalCase> {};

// A signal is a quit: the profile flushed, the dump and the screenshot asked for written,
// and the shell's status for the signal.
TEST_P(QuitBySignal, FlushesWritesTheOutputsAndExits) {
    const SignalCase& c = GetParam();
    TempDir tmp;
    const fs::path profile = tmp.path / "p.sqlite", ready = tmp.path / "ready.json";
    const fs::path dump = tmp.path / "dump.json", shot = tmp.path / "shot.png";
    // Past the launch picture, so start-up has written the profile.
    spit(tmp.path / "s.txt", "90 dump " + ready.string() + "\n");
    std::vector<std::string> args{"--profile",  profile.string(), "--set",
                                  "star=42",    "--script",       (tmp.path / "s.txt").string(),
                                  "--dump",     dump.string(),    "--screenshot",
                                  shot.string()};
    if (!c.window) args.insert(args.begin(), {"--headless", "--frames", "100000000"});
    Child child = startGame(args, withAlarm());
    ASSERT_TRUE(waitFor(ready, std::chrono::seconds(20)));
    kill(child.pid, c.signal);
    Outcome o = finishGame(child);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(dumpedProfile(dump)["star"], 42) << o.err;
    EXPECT_TRUE(fs::is_regular_file(shot) && fs::file_size(shot) > 100) << o.err;
    EXPECT_EQ(readProfile(profile)["mixpanel_cohort"], -1);
}

const SignalCase kSignalCases[] = {
    {"Terminate", SIGTERM, 143},
    {"Interrupt", SIGINT, 130},
    {"WindowTerminate", SIGTERM, 143, true},
    {"WindowInterrupt", SIGINT, 130, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, QuitBySignal, ::testing::ValuesIn(kSignalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --- the player is told when progress is not saved --------------------------------------

struct NoticeCase {
    const char* name;
    const char* lang;
    bool readOnlyFolder;
    std::function<void()> inChild;
    const char* notice;  // nullptr: no notice at all
    int status;
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveNotice : public ::testing::TestWithParam<NoticeCase> {};

// The notice is on the screen (in the dump's scene) in the player's language, and the
// headless run's status says that nothing was saved.
TEST_P(SaveNotice, ShownInThePlayersLanguage) {
    const NoticeCase& c = GetParam();
    TempDir tmp;
    const fs::path data = tmp.path / "data", profile = data / "profile.sqlite";
    fs::create_directories(data);
    writeProfile(profile, {{"star", 120}});
    giveAway(tmp.path);
    if (c.readOnlyFolder)
        fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
    // On a full disk the dump goes to standard error, a pipe, which the limit does not stop
    // (the player "nobody" may not open the test's pipe: the folder cases write a file).
    const fs::path dumpFile = tmp.path / "dump.json";
    const bool toPipe = !c.readOnlyFolder;
    Outcome o = runGame({"--headless", "--profile", profile.string(), "--frames", "150", "--lang",
                         c.lang, "--dump", toPipe ? "/dev/stderr" : dumpFile.string()},
                        tmp.path, withAlarm([&] {
                            if (c.inChild) c.inChild();
                            if (c.readOnlyFolder) asPlayer()();
                        }));
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(o.status, c.status) << o.err;
    const std::string scene = toPipe ? o.err : slurp(dumpFile);
    if (c.notice)
        EXPECT_NE(scene.find(std::string("\"text\":\"") + c.notice + "\""), std::string::npos)
            << o.err;
    else
        EXPECT_EQ(scene.find("7770001"), std::string::npos) << "a notice with nothing wrong";
}

const NoticeCase kNoticeCases[] = {
    {"ReadOnlyFolder", "en", true, nullptr, "Progress is not being saved: the profile is read-only",
     1},
    {"ReadOnlyFolderInGerman", "de", true, nullptr,
     "Der Fortschritt wird nicht gespeichert: das Profil ist schreibgeschützt", 1},
    {"FullDisk", "en", false, fileSizeLimit(0), "Progress is not being saved: the disk is full", 1},
    {"NothingWrong", "en", false, nullptr, nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Notice, SaveNotice, ::testing::ValuesIn(kNoticeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --- damaged leaderboards ------------------------------------------------------------------

// Printing a board only reads: a damaged file stays where it is, byte for byte.
TEST(DamagedLeaderboard, APrintCommandChangesNoFile) {
    TempDir tmp;
    const fs::path profile = tmp.path / "profile.sqlite";
    const fs::path board = tmp.path / "profile.leaderboard.sqlite";
    const std::string garbage(8192, 'x');
    spit(board, garbage);
    Outcome o = runGame({"--leaderboard", "TopScore", "--profile", profile.string()}, tmp.path,
                        withAlarm());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(slurp(board), garbage);
    int files = 0;
    for (const auto& e : fs::directory_iterator(tmp.path)) {
        ++files;
        EXPECT_EQ(e.path(), board) << "made or moved by a print";
    }
    EXPECT_EQ(files, 1);
}

// Two boards found damaged in the same second are both kept, under names of their own.
TEST(DamagedLeaderboard, TwoInOneSecondAreBothKept) {
    TempDir tmp;
    const fs::path board = tmp.path / "b.sqlite";
    spit(board, std::string(8192, 'a'));
    { host::LocalLeaderboard first(board.string()); }
    spit(board, std::string(8192, 'b'));
    { host::LocalLeaderboard second(board.string()); }
    std::set<std::string> kept;
    for (const auto& e : fs::directory_iterator(tmp.path))
        if (e.path().filename().string().find(".broken-") != std::string::npos)
            kept.insert(slurp(e.path()));
    EXPECT_EQ(kept, (std::set<std::string>{std::string(8192, 'a'), std::string(8192, 'b')}));
}

}  // namespace
