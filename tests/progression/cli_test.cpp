// The daily calendar through the game's own command line: the real start-up, home screen
// and gift button, with the clock and zone given as options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {
namespace fs = std::filesystem;

// One test's private folder and the game launches that share it. Each play() is a new process, but
// profile.db stays in the folder, so stars and claimed days carry over from one launch to the
// next.
struct GameRun {
    fs::path dir;
    explicit GameRun(const std::string& name)
        : dir(fs::temp_directory_path() /
              ("varnello-progression-" + name + "-" + std::to_string(::getpid()))) {
        // The process id in the name keeps test programs running side by side apart. A folder left
        // under the same name is cleared, so the profile starts empty.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~GameRun() { fs::remove_all(dir); }

    // Runs the game headless on this run's profile with `script`; false if it failed.
    bool play(const std::string& script, const std::string& clock = "1798795815",
              const std::vector<std::string>& more = {}) {
        std::string scriptPath = (dir / "script.txt").string();
        std::ofstream(scriptPath) << script;
        std::vector<std::string> args{
            VARNELLO_BINARY, "--headless", "--profile", (dir / "profile.db").string(),
            "--seed",        "3",          "--clock",   clock,
            "--tz",          "Asia/Tokyo", "--lang",    "en",
            "--cohort",      "5",          "--script",  scriptPath};
        args.insert(args.end(), more.begin(), more.end());
        // The pointers lead into the strings of args, so args must not change or grow from here
        // on.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // Silences the child's standard error only; its standard output stays the test's own.
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        // Set in the test process and handed on through environ, so both stay set for later
        // launches.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        pid_t pid = 0;
        // Keeps -1 when the spawn fails, so that counts as a failed run, like a non-zero exit code
        // or death by a signal.
        int status = -1;
        if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&files);
        return status == 0;
    }

    // Parse copies the strings it keeps, so the text buffer may go. An absent file gives a null
    // document with no members to look up, which is why callers check play() first.
    rapidjson::Document dump(const std::string& name) {
        std::ifstream in(dir / name);
        std::stringstream text;
        text << in.rdbuf();
        rapidjson::Document d;
        d.Parse(text.str().c_str());
        return d;
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// World position of the first node under `root` that matches.
bool find(const rapidjson::Value& node, const std::function<bool(const rapidjson::Value&)>& match,
          double& x, double& y) {
    // Depth first, the node itself before its children. x and y keep their old values when nothing
    // matches.
    if (match(node)) {
        x = node["world"][0].GetDouble();
        y = node["world"][1].GetDouble();
        return true;
    }
    if (node.HasMember("children"))
        for (const auto& c : node["children"].GetArray())
            if (find(c, match, x, y)) return true;
    return false;
}

bool hasFrame(const rapidjson::Value& n, const char* frame) {
    // RapidJSON requires a member to exist before [] reads it, so presence is tested first.
    return n.HasMember("frame") && std::string(n["frame"].GetString()) == frame;
}

// Looks only at the scene's direct children. The pointer leads into d and is good only while d
// lives.
const rapidjson::Value* screenOf(const rapidjson::Document& d, const char* cls) {
    for (const auto& c : d["scene"]["children"].GetArray())
        if (c.HasMember("class") && std::string(c["class"].GetString()) == cls) return &c;
    return nullptr;
}

TEST(DailyThroughTheCommandLine, GiftOpensTheCalendarAndTheClaimPaysDayOne) {
    GameRun run("daily");
    // The first launch only measures where the gift stands. Later launches use the same seed and
    // clock and tap at the same mark, 90, so the position still holds.
    ASSERT_TRUE(run.play("90 dump " + run.path("home.json") + "\n91 quit\n"));
    auto home = run.dump("home.json");
    double gx = 0, gy = 0;
    ASSERT_TRUE(find(
        home["scene"], [](const auto& n) { return hasFrame(n, "b_gift.png"); }, gx, gy));

    std::ostringstream s;
    s << "90 tap " << gx << " " << gy << "\n100 dump " << run.path("open.json") << "\n101 quit\n";
    ASSERT_TRUE(run.play(s.str()));
    auto open = run.dump("open.json");
    const rapidjson::Value* daily = screenOf(open, "DailyLayer");
    ASSERT_NE(daily, nullptr);
    double cx = 0, cy = 0;
    ASSERT_TRUE(find(
        *daily, [](const auto& n) { return hasFrame(n, "b_rectangle_rounded.png"); }, cx, cy));

    // Each launch starts at the home screen, so the calendar has to be opened again before the
    // claim. The gap from 100 to 300 leaves time for the claim animation.
    std::ostringstream claim;
    claim << "90 tap " << gx << " " << gy << "\n100 tap " << cx << " " << cy << "\n300 dump "
          << run.path("claimed.json") << "\n301 quit\n";
    ASSERT_TRUE(run.play(claim.str()));
    auto claimed = run.dump("claimed.json");
    EXPECT_EQ(claimed["profile"]["star"].GetInt(), 50);
    EXPECT_EQ(claimed["profile"]["daily_days_collected"].GetInt(), 1);

    // Reopened the same day: collected, with the countdown to the next local midnight.
    ASSERT_TRUE(run.play(s.str()));
    auto again = run.dump("open.json");
    daily = screenOf(again, "DailyLayer");
    ASSERT_NE(daily, nullptr);
    // At 18:30:15 there are 5:29:45 left; the match stops before the seconds, which may have moved
    // on by the dump. The text alone is not enough, since the label can be present but
    // transparent, so opacity 255 is required too.
    bool countdown = false;
    for (const auto& c : (*daily)["children"].GetArray())
        if (c.HasMember("text") &&
            std::string(c["text"].GetString()).rfind("Reward in 5:29:", 0) == 0)
            countdown = c["opacity"].GetInt() == 255;
    EXPECT_TRUE(countdown);
    EXPECT_EQ(again["profile"]["star"].GetInt(), 50);
}

// The gift button shakes while the calendar has a reward due: not once today's is claimed,
// again on the next local day.
TEST(DailyThroughTheCommandLine, TheGiftShakesWhileARewardIsDue) {
    GameRun run("gift");
    const std::vector<std::string> played{"--set", "played_time=1"};
    // Gives the number of actions running on the gift: 0 when it stands still, -1 when no gift was
    // found, which fails both kinds of check below. EXPECT is used because ASSERT can only leave a
    // function that returns void.
    auto giftActions = [&](const std::string& clock) {
        EXPECT_TRUE(run.play("90 dump " + run.path("home.json") + "\n91 quit\n", clock, played));
        auto home = run.dump("home.json");
        int actions = -1;
        std::function<void(const rapidjson::Value&)> walk = [&](const rapidjson::Value& n) {
            if (hasFrame(n, "b_gift.png"))
                actions = n.HasMember("actions") ? n["actions"].GetInt() : 0;
            if (n.HasMember("children"))
                for (const auto& c : n["children"].GetArray()) walk(c);
        };
        walk(home["scene"]);
        return actions;
    };
    EXPECT_GT(giftActions("1798795815"), 0);  // 2027-01-01 18:30:15 in Tokyo: day 1 is due

    ASSERT_TRUE(run.play("90 dump " + run.path("home.json") + "\n91 quit\n", "1798795815", played));
    double gx = 0, gy = 0;
    auto home = run.dump("home.json");
    ASSERT_TRUE(find(
        home["scene"], [](const auto& n) { return hasFrame(n, "b_gift.png"); }, gx, gy));
    std::ostringstream claim;
    claim << "90 tap " << gx << " " << gy << "\n100 dump " << run.path("open.json")
          << "\n101 quit\n";
    ASSERT_TRUE(run.play(claim.str(), "1798795815", played));
    double cx = 0, cy = 0;
    auto open = run.dump("open.json");
    const rapidjson::Value* daily = screenOf(open, "DailyLayer");
    ASSERT_NE(daily, nullptr);
    ASSERT_TRUE(find(
        *daily, [](const auto& n) { return hasFrame(n, "b_rectangle_rounded.png"); }, cx, cy));
    std::ostringstream taps;
    taps << "90 tap " << gx << " " << gy << "\n100 tap " << cx << " " << cy << "\n300 quit\n";
    ASSERT_TRUE(run.play(taps.str(), "1798795815", played));

    EXPECT_EQ(giftActions("1798799415"), 0);  // an hour later: claimed
    // Only 7:29:45 after the claim's clock, so the local date decides and not a 24-hour wait.
    EXPECT_GT(giftActions("1798822800"), 0);  // 2027-01-02 02:00 in Tokyo: day 2 is due
}

}  // namespace
