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
#include "reliability/child_game.h"

namespace fs = std::filesystem;

namespace {

using namespace reliability;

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
    // Nothing could be saved: the run's status says so (1).
    {"FullDiskAtLaunch", nullptr, fileSizeLimit(0), {}, 1, "cannot be opened for writing", false},
    // Opening works, the first write does not (ulimit -f: without the game ignoring
    // SIGXFSZ, the kernel kills it here).
    {"DiskFillsWhileWriting", manyKeys, fileSizeLimit(40000), {}, 0, "cannot write", false},
    {"LockedByAnotherProgram", foreignSqliteLock, nullptr, {}, 1, "cannot be opened for writing"},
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
    EXPECT_EQ(o.status, 1) << "nothing could be saved\n" << o.err;
    EXPECT_EQ(countOf(o.err, "nothing could be saved"), 1) << o.err;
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
    // More to check afterwards, in the folder and in the log.
    std::function<void(const fs::path& dir, const std::string& log)> check = nullptr;
    std::string script = "";  // given as --script when not empty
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
    if (c.check) c.check(tmp.path, o.err);
}

void noScreenshotLeft(const fs::path& dir, const std::string&) {
    for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_NE(e.path().extension(), ".png") << "a cut-short picture was left: " << e.path();
        EXPECT_NE(e.path().extension(), ".partial") << e.path();
    }
}

// A pipe in place of a resource file: reading it would wait for a writer for ever.
std::function<void(const fs::path&)> pipeFor(const char* name) {
    return [name](const fs::path& r) {
        fs::remove(r / name);
        mkfifo((r / name).c_str(), 0600);
    };
}

// The log says each thing once: no line comes twice.
void noLineTwice(const fs::path&, const std::string& log) {
    std::map<std::string, int> seen;
    std::istringstream lines(log);
    for (std::string l; std::getline(lines, l);) {
        // The leak checker's summary of a sanitizer build frames itself in rules.
        if (l.find_first_not_of('-') == std::string::npos) continue;
        EXPECT_EQ(++seen[l], 1) << l;
    }
    EXPECT_LT(seen.size(), 60u) << log;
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
     [](const fs::path& dir, const std::string&) {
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
    // odd resource files: a pipe in a file's place, a file far too large
    {"PipeForAnimPng",
     {"--frames", "200"},
     0,
     "anim.png is missing or not a PNG",
     pipeFor("anim.png"),
     withAlarm()},
    {"PipeForAnimationPng",
     {"--frames", "200"},
     0,
     "animation.png is missing or not a PNG",
     pipeFor("animation.png"),
     withAlarm()},
    {"PipeForCustomizePng",
     {"--frames", "200"},
     0,
     "customize.png is missing or not a PNG",
     pipeFor("customize.png"),
     withAlarm()},
    {"PipeForTheLanguageFile",
     {"--frames", "200"},
     0,
     "(not a regular file)",
     pipeFor("lang_en.json"),
     withAlarm()},
    {"SparseGigabyteLanguageFile",
     {"--frames", "200"},
     0,
     "too large to be read",
     [](const fs::path& r) { fs::resize_file(r / "lang_en.json", 1ull << 30); },
     withAlarm()},
    {"CatalogueFollowedBy8MBOfSpaces",
     {"--frames", "200"},
     0,
     "too large to be read",
     [](const fs::path& r) {
         std::ofstream(r / "char.plist", std::ios::app) << std::string(8u << 20, ' ');
     },
     withAlarm()},
    // one line per missing thing, however often it is met
    {"MissingCatalogueSaysEachNameOnce",
     {"--frames", "900"},
     0,
     "char.plist",
     [](const fs::path& r) { fs::remove(r / "char.plist"); },
     withAlarm(),
     noLineTwice},
    {"MissingAtlasSaysEachNameOnce",
     {"--autoplay", "--frames", "2500"},
     0,
     "animation.plist",
     [](const fs::path& r) { fs::remove(r / "animation.plist"); },
     withAlarm(),
     noLineTwice},
    {"MissingPictureManifest",
     {"--frames", "120"},
     0,
     "\"pictures.plist\": cannot read",
     [](const fs::path& r) { fs::remove(r / "pictures.plist"); },
     withAlarm()},
    {"NotAResourceFolder",
     {"--frames", "20"},
     1,
     "holds none of the game's resources",
     nullptr,
     withAlarm([] { setenv("VARNELLO_RESOURCES", "/tmp", 1); })},
    // the selected ball and theme at the int limits
    {"SelectedBallAtIntMin",
     {"--set", "selected_ball=-2147483648", "--autoplay", "--frames", "600"},
     0,
     "profile \"selected_ball\" -2147483648"},
    {"SelectedThemeAtIntMin",
     {"--set", "selected_theme=-2147483648", "--autoplay", "--frames", "600"},
     0,
     "profile \"selected_theme\" -2147483648"},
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
