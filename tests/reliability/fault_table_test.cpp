// The real game binary, started as a child process against a broken machine and against
// bad values: a profile file under a fault it did not cause (full disk, a lock, a second
// copy, values too wide) must come out untouched or intact, with its values, and the log
// must say so in one line; a bad value, file or argument gets its line and the exit status
// the command-line contract gives it, and never a crash or a hang.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/store.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
void spit(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}

// A folder of its own under /tmp, removed when the test ends.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/varnello-faults-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
};

// Forks, runs `inChild` (resource limits and the like), and executes the game with the
// arguments; standard error comes back through a pipe (a file-size limit would stop a log
// file too). SIGXFSZ is put back to its default first, so it is the game itself that
// must cope with a file-size limit.
Outcome runGame(const std::vector<std::string>& args, const fs::path& dir,
                const std::function<void()>& inChild = {}) {
    (void)dir;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_DFL);
        int null = ::open("/dev/null", O_RDWR);
        if (null < 0) _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (inChild) inChild();
        std::vector<std::string> argv{VARNELLO_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Outcome o;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) o.err.append(buf, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// No file of this size can be written past: a full disk as one process sees it.
std::function<void()> fileSizeLimit(rlim_t bytes) {
    return [bytes] {
        rlimit lim{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
}

using Values = std::map<std::string, long long>;

// A profile written the way the game writes it (WAL journal), closed cleanly.
void writeProfile(const fs::path& file, const Values& values) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE settings (key TEXT PRIMARY KEY NOT "
                 "NULL, value INTEGER NOT NULL);",
                 nullptr, nullptr, nullptr);
    for (const auto& [k, v] : values) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO settings VALUES (?1, ?2)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, v);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// What the file holds, read with SQLite itself (64 bits, nothing clamped).
Values readProfile(const fs::path& file) {
    Values out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &st, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                    sqlite3_column_int64(st, 1);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

std::map<std::string, long long> dumpedProfile(const fs::path& dump) {
    std::map<std::string, long long> out;
    rapidjson::Document d;
    std::string text = slurp(dump);
    d.Parse(text.c_str());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("profile")) return out;
    for (const auto& m : d["profile"].GetObject()) out[m.name.GetString()] = m.value.GetInt64();
    return out;
}

bool movedAside(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".broken-") != std::string::npos) return true;
    return false;
}

const Values kSaved{{"star", 120}, {"balls", 12}, {"best", 345}, {"sound", 1}};

// --- the profile under faults --------------------------------------------------------------

struct Fixture {
    fs::path dir, profile;
};

struct ProfileFault {
    const char* name;
    // Runs before the game starts; what it returns is kept alive until the game ends.
    std::function<std::shared_ptr<void>(const Fixture&)> arrange;
    std::function<void()> inChild;
    std::vector<std::string> args;  // after --headless --frames 150 --profile P
    int status;
    const char* line;           // the one line the log must hold (counted)
    bool playsFromFile = true;  // the dump shows the saved values
};

// An exclusive SQLite lock another program holds on the file (no flock: not the game).
std::shared_ptr<void> foreignSqliteLock(const Fixture& f) {
    sqlite3* db = nullptr;
    sqlite3_open(f.profile.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM settings;",
                 nullptr, nullptr, nullptr);
    return std::shared_ptr<void>(db, [](void* p) {
        sqlite3* d = static_cast<sqlite3*>(p);
        sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(d);
    });
}

// Thousands of keys beside the saved ones, so that start-up's writes touch many pages.
std::shared_ptr<void> manyKeys(const Fixture& f) {
    sqlite3* db = nullptr;
    sqlite3_open(f.profile.c_str(), &db);
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                 "INSERT INTO settings SELECT char(97 + i % 26) || 'filler' || i, i FROM n;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return nullptr;
}

// The game itself, as far as the lock is concerned: a settings store on the same file.
std::shared_ptr<void> anotherCopy(const Fixture& f) {
    return std::make_shared<eng::SettingsStore>(f.profile.string());
}

void PrintTo(const ProfileFault& c, std::ostream* os) {
    *os << c.name;
}

class ProfileFaults : public ::testing::TestWithParam<ProfileFault> {};

TEST_P(ProfileFaults, FileUntouchedValuesKeptOneLine) {
    const ProfileFault& c = GetParam();
    TempDir tmp;
    Fixture f{tmp.path, tmp.path / "profile.sqlite"};
    writeProfile(f.profile, kSaved);
    const std::string before = slurp(f.profile);
    const fs::path dump = f.dir / "dump.json";
    std::vector<std::string> args{"--headless", "--frames",        "150", "--lang", "en",
                                  "--profile",  f.profile.string()};
    if (c.playsFromFile) args.insert(args.end(), {"--dump", dump.string()});
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o;
    {
        auto held = c.arrange ? c.arrange(f) : nullptr;
        o = runGame(args, f.dir, c.inChild);
    }
    EXPECT_EQ(o.status, c.status) << o.err;
    // 1: the file is untouched, or at least intact and never moved aside
    EXPECT_FALSE(movedAside(f.dir)) << o.err;
    EXPECT_TRUE(fs::is_regular_file(f.profile));
    if (c.status != 0) {
        EXPECT_EQ(slurp(f.profile), before);
    }
    // 2: the values survived, in the file and in the game
    Values after = readProfile(f.profile);
    for (const auto& [k, v] : kSaved) EXPECT_EQ(after[k], v) << k << "\n" << o.err;
    if (c.playsFromFile) {
        auto played = dumpedProfile(dump);
        EXPECT_EQ(played["star"], 120) << o.err;
        EXPECT_EQ(played["balls"], 12) << o.err;
    }
    // 3: one line says what happened
    EXPECT_EQ(countOf(o.err, c.line), 1) << "the log was:\n" << o.err;
}

const ProfileFault kProfileFaults[] = {
    // Not even the shared-memory index can be made: the file is read as it is.
    {"FullDiskAtLaunch", nullptr, fileSizeLimit(0), {}, 0, "cannot be opened for writing", false},
    // Opening works, the first write does not (ulimit -f: without the game ignoring
    // SIGXFSZ, the kernel kills it here).
    {"DiskFillsWhileWriting", manyKeys, fileSizeLimit(40000), {}, 0, "cannot write", false},
    {"LockedByAnotherProgram", foreignSqliteLock, nullptr, {}, 0, "cannot be opened for writing"},
    {"SecondCopyOfTheGame", anotherCopy, nullptr, {}, 1, "already running", false},
};

INSTANTIATE_TEST_SUITE_P(Profile, ProfileFaults, ::testing::ValuesIn(kProfileFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A value wider than 32 bits is played at the nearest limit, and the file keeps it.
TEST(ProfileValues, WiderThan32BitsIsClampedWhereReadAndKeptInTheFile) {
    TempDir tmp;
    const fs::path profile = tmp.path / "profile.sqlite", dump = tmp.path / "dump.json";
    writeProfile(profile, {{"star", 3000000000LL}, {"best", -5000000000LL}});
    Outcome o = runGame(
        {"--headless", "--frames", "150", "--profile", profile.string(), "--dump", dump.string()},
        tmp.path);
    EXPECT_EQ(o.status, 0) << o.err;
    auto played = dumpedProfile(dump);
    EXPECT_EQ(played["star"], INT_MAX);
    EXPECT_EQ(played["best"], INT_MIN);
    EXPECT_EQ(countOf(o.err, "beyond 32 bits"), 1) << o.err;
    EXPECT_EQ(readProfile(profile)["star"], 3000000000LL);
}

// --profile naming a folder: refused, and the folder (with what is in it) stays.
TEST(ProfileValues, ADirectoryAsTheProfileIsRefused) {
    TempDir tmp;
    const fs::path folder = tmp.path / "data";
    fs::create_directories(folder);
    spit(folder / "keep.txt", "mine");
    Outcome o = runGame({"--headless", "--frames", "10", "--profile", folder.string()}, tmp.path);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(countOf(o.err, "is a directory"), 1) << o.err;
    EXPECT_EQ(slurp(folder / "keep.txt"), "mine");
    EXPECT_FALSE(movedAside(tmp.path));
}

// The default data folder is made for the player alone.
TEST(ProfileValues, TheDataFolderIsPrivate) {
    TempDir tmp;
    Outcome o = runGame({"--headless", "--frames", "10"}, tmp.path,
                        [&] { setenv("XDG_DATA_HOME", (tmp.path / "xdg").c_str(), 1); });
    EXPECT_EQ(o.status, 0) << o.err;
    struct stat st {};
    ASSERT_EQ(stat((tmp.path / "xdg" / "varnello").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Folder and file permissions mean nothing to root, so as root the game runs as "nobody"
// on files given to "nobody"; as anyone else it runs as itself.
constexpr uid_t kNobody = 65534;
void giveAway(const fs::path& p) {
    if (geteuid() != 0) return;
    // (A failure shows in the test that needed the files given away.)
    for (const auto& e : fs::recursive_directory_iterator(p))
        if (lchown(e.path().c_str(), kNobody, kNobody) != 0) continue;
    if (lchown(p.c_str(), kNobody, kNobody) != 0) return;
}
std::function<void()> asPlayer() {
    return [] {
        if (geteuid() != 0) return;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    };
}

// A folder the player cannot write: the game plays from the file and leaves it alone.
TEST(ProfileValues, AReadOnlyFolderPlaysFromTheFile) {
    TempDir tmp;
    const fs::path dataDir = tmp.path / "data", profile = dataDir / "profile.sqlite";
    fs::create_directories(dataDir);
    writeProfile(profile, kSaved);
    const std::string before = slurp(profile);
    giveAway(tmp.path);
    fs::permissions(dataDir, fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    Outcome o = runGame({"--headless", "--frames", "150", "--profile", profile.string(), "--dump",
                         (tmp.path / "dump.json").string()},
                        tmp.path, asPlayer());
    fs::permissions(dataDir, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dumpedProfile(tmp.path / "dump.json")["star"], 120) << o.err;
    EXPECT_EQ(slurp(profile), before);
    EXPECT_FALSE(movedAside(dataDir));
    EXPECT_EQ(countOf(o.err, "cannot be opened for writing"), 1) << o.err;
}

// A "-shm" file someone else left behind, read-only: removed (the store holds the lock, and
// SQLite rebuilds the file), and the game writes its profile as usual.
TEST(ProfileValues, AReadOnlyShmFileIsRecovered) {
    TempDir tmp;
    const fs::path dataDir = tmp.path / "data", profile = dataDir / "profile.sqlite";
    fs::create_directories(dataDir);
    writeProfile(profile, kSaved);
    giveAway(tmp.path);
    const fs::path shm = dataDir / "profile.sqlite-shm";
    spit(shm, std::string(32768, '\0'));
    fs::permissions(shm, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    Outcome o = runGame({"--headless", "--frames", "150", "--profile", profile.string(), "--dump",
                         (tmp.path / "dump.json").string()},
                        tmp.path, asPlayer());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(dumpedProfile(tmp.path / "dump.json")["star"], 120) << o.err;
    Values after = readProfile(profile);
    EXPECT_EQ(after["star"], 120);
    EXPECT_EQ(after["mixpanel_cohort"], -1) << "start-up's writes did not reach the file";
    EXPECT_EQ(countOf(o.err, "removed the read-only"), 1) << o.err;
}

// Stars picked up in a run reach the file within about a second, without the run ending.
// The child is slowed to a fraction of real time (stopped and continued in turn), so a
// second of wall time is a short stretch of play; killed a second and a half after its
// dump, the file must hold at least the balance the dump showed.
TEST(ProfileValues, StarsPickedUpReachTheFileWithinASecond) {
    TempDir tmp;
    const fs::path profile = tmp.path / "profile.sqlite", dump = tmp.path / "dump.json";
    const fs::path script = tmp.path / "script.txt";
    spit(script, "1500 dump " + dump.string() + "\n");
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<std::string> argv{
            VARNELLO_BINARY, "--headless", "--autoplay", "--seed",         "3",
            "--frames",      "100000000",  "--profile",  profile.string(), "--script",
            script.string()};
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    using namespace std::chrono;
    auto start = steady_clock::now();
    auto throttle = [pid](milliseconds d) {
        auto end = steady_clock::now() + d;
        while (steady_clock::now() < end) {
            kill(pid, SIGCONT);
            std::this_thread::sleep_for(microseconds(300));
            kill(pid, SIGSTOP);
            std::this_thread::sleep_for(milliseconds(6));
        }
    };
    // Full speed to the dump, then slowed.
    while (!fs::exists(dump) && steady_clock::now() - start < seconds(60))
        std::this_thread::sleep_for(milliseconds(5));
    throttle(milliseconds(300));  // the dump is written whole by now
    long long shown = dumpedProfile(dump)["star"];
    throttle(milliseconds(1200));
    kill(pid, SIGKILL);
    kill(pid, SIGCONT);
    waitpid(pid, nullptr, 0);
    ASSERT_GT(shown, 0) << "no star picked up by frame 1500; pick a later frame";
    EXPECT_GE(readProfile(profile)["star"], shown);
}

// --- bad values, files and arguments ---------------------------------------------------------

// The challenge player's own verdict (0 won, 1 not won): either, as long as it ends.
constexpr int kPlayedThrough = -2;

struct BadInput {
    const char* name;
    std::vector<std::string> args;  // after --headless and a profile
    int status;
    const char* line;  // nullptr: nothing to say (the value only saturates)
    // Edits a copy of the resources first (nullptr: the shipped ones).
    std::function<void(const fs::path& resources)> editResources = nullptr;
    std::function<void()> inChild = nullptr;
    std::function<void(const fs::path& dir)> check = nullptr;  // more to check afterwards
    std::string script = "";                                   // given as --script when not empty
};

// Lines of the catalogue's first challenge entry edited with a regular expression.
std::function<void(const fs::path&)> firstChallenge(const char* pattern, const char* with) {
    return [pattern, with](const fs::path& r) {
        std::string s = slurp(r / "char.plist");
        size_t at = s.find("<key>challenges</key>");
        std::string tail = std::regex_replace(s.substr(at), std::regex(pattern), with,
                                              std::regex_constants::format_first_only);
        spit(r / "char.plist", s.substr(0, at) + tail);
    };
}
std::function<void(const fs::path&)> levelFile(std::string text) {
    return [text](const fs::path& r) { spit(r / "challenges" / "c0.txt", text); };
}
std::string rows(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "11,0,12,0,13,0,14\n";
    return s;
}

void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, LineAndExitStatus) {
    const BadInput& c = GetParam();
    TempDir tmp;
    std::vector<std::string> args{"--headless",
                                  "--lang",
                                  "en",
                                  "--seed",
                                  "5",
                                  "--profile",
                                  (tmp.path / "profile.sqlite").string()};
    if (c.editResources) {
        fs::copy(VARNELLO_RESOURCE_DIR, tmp.path / "resources", fs::copy_options::recursive);
        c.editResources(tmp.path / "resources");
        args.insert(args.end(), {"--resources", (tmp.path / "resources").string()});
    }
    auto expand = [&](const std::string& a) {
        return std::regex_replace(a, std::regex("\\$DIR"), tmp.path.string());
    };
    for (const std::string& a : c.args) args.push_back(expand(a));
    if (!c.script.empty()) {
        spit(tmp.path / "script.txt", expand(c.script));
        args.insert(args.end(), {"--script", (tmp.path / "script.txt").string()});
    }
    Outcome o = runGame(args, tmp.path, c.inChild);
    if (c.status == kPlayedThrough)
        EXPECT_TRUE(o.status == 0 || o.status == 1) << o.status << "\n" << o.err;
    else
        EXPECT_EQ(o.status, c.status) << o.err;
    if (c.line) {
        EXPECT_EQ(countOf(o.err, c.line), 1) << "the log was:\n" << o.err;
    }
    if (c.check) c.check(tmp.path);
}

void noScreenshotLeft(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_NE(e.path().extension(), ".png") << "a cut-short picture was left: " << e.path();
        EXPECT_NE(e.path().extension(), ".partial") << e.path();
    }
}

const char* const kChallenge0 = "--autoplay-challenge";
const int kEnds = kPlayedThrough;

const BadInput kBadInputs[] = {
    // upgrade levels out of their range
    {"NegativePower",
     {"--set", "power=-5", "--autoplay", "--frames", "3000"},
     0,
     "profile \"power\" -5"},
    {"HugePower",
     {"--set", "power=2147483647", "--autoplay", "--frames", "3000"},
     0,
     "profile \"power\" 2147483647"},
    {"NegativeSpeed",
     {"--set", "speed=-3", "--autoplay", "--frames", "3000"},
     0,
     "profile \"speed\" -3"},
    {"TenThousandBalls",
     {"--set", "balls=10000", "--autoplay", "--frames", "1500"},
     0,
     "profile \"balls\" 10000"},
    // counters at the 32-bit limit only saturate
    {"CountersAtTheLimit",
     {"--set", "played_time=2147483647", "--set", "track_block=2147483647", "--set",
      "track_ball=2147483647", "--autoplay", "--frames", "4000", "--dump", "$DIR/dump.json"},
     0,
     nullptr,
     nullptr,
     nullptr,
     [](const fs::path& dir) {
         auto p = dumpedProfile(dir / "dump.json");
         EXPECT_EQ(p["played_time"], INT_MAX);
         EXPECT_EQ(p["track_block"], INT_MAX);
     }},
    {"ChallengeTierAtTheLimit",
     {"--set", "challenge0=2147483647", kChallenge0, "0", "--frames", "1500"},
     kEnds,
     "profile \"challenge0\""},
    // challenge definitions and level files
    {"HundredThousandChallengeBalls",
     {kChallenge0, "0", "--frames", "1500"},
     kEnds,
     "ball_count 100000",
     firstChallenge("<key>ball_count</key>\\s*<integer>[0-9]+</integer>",
                    "<key>ball_count</key><integer>100000</integer>")},
    {"YAdjustOf1e30",
     {kChallenge0, "0", "--frames", "1500"},
     kEnds,
     "y_adjust 2147483647",
     firstChallenge("<key>y_adjust</key>\\s*<integer>[0-9]+</integer>",
                    "<key>y_adjust</key><real>1e30</real>")},
    {"ChallengeType99",
     {kChallenge0, "0", "--frames", "1500"},
     kEnds,
     "challenge_type 99",
     firstChallenge("<key>challenge_type</key>\\s*<integer>[0-9]+</integer>",
                    "<key>challenge_type</key><integer>99</integer>")},
    {"LevelOf20000Rows",
     {kChallenge0, "0", "--frames", "1500"},
     kEnds,
     "more than 200",
     levelFile(rows(20000))},
    {"EmptyLevelFile",
     {kChallenge0, "0", "--frames", "600"},
     kEnds,
     "holds no block",
     levelFile("")},
    {"BinaryLevelFile",
     {kChallenge0, "0", "--frames", "600"},
     kEnds,
     "holds no block",
     levelFile(std::string("\x89PNG\0\x01\xff\xfe", 8))},
    // outputs on a full disk
    {"ScreenshotOnAFullDisk",
     {"--profile", ":memory:", "--frames", "100", "--screenshot", "$DIR/shot.png"},
     1,
     "cannot write the screenshot",
     nullptr,
     fileSizeLimit(2000),
     noScreenshotLeft},
    {"ScreenshotVerbOnAFullDisk",
     {"--profile", ":memory:", "--frames", "100"},
     1,
     "cannot write the screenshot",
     nullptr,
     fileSizeLimit(2000),
     noScreenshotLeft,
     "90 screenshot $DIR/verb.png\n"},
    // scripts
    {"ScriptIsADirectory", {"--script", "$DIR", "--frames", "10"}, 1, "is a directory"},
    {"ScriptNeverEnds", {"--script", "/dev/zero", "--frames", "10"}, 2, "too large for a script"},
};

INSTANTIATE_TEST_SUITE_P(Values, BadInputs, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// Script lines as written by hand or by a broken tool.
struct ScriptCase {
    const char* name;
    std::string text;
    int status;
    const char* line;
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptLines : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptLines, LineAndExitStatus) {
    const ScriptCase& c = GetParam();
    TempDir tmp;
    spit(tmp.path / "s.txt", c.text);
    Outcome o = runGame({"--headless", "--profile", ":memory:", "--frames", "120", "--script",
                         (tmp.path / "s.txt").string()},
                        tmp.path);
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.line) {
        EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
    }
    EXPECT_EQ(countOf(o.err, "varnello:"), c.status ? 1 : 0) << "one error line:\n" << o.err;
    for (char ch : o.err)
        EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << o.err;
    std::istringstream lines(o.err);
    for (std::string l; std::getline(lines, l);) EXPECT_LT(l.size(), 400u) << l;
}

const ScriptCase kScriptCases[] = {
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "90 tap 10 10\n",
     0, nullptr},
    {"ControlBytesEscaped", "90 t\x01\x1b[2Jap 1 2\n", 2, "\\x01\\x1b[2Jap"},
    {"LongBadLineCut", "90 " + std::string(300, 'x') + "\n", 2, "..."},
    {"LineOverTheLimit", "# " + std::string(5000, 'y') + "\n", 2, "longer than 4096 bytes"},
};

INSTANTIATE_TEST_SUITE_P(Script, ScriptLines, ::testing::ValuesIn(kScriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
