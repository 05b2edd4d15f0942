// Start-up driven the way scripts drive it: the command line, a profile file, a fixed
// clock and time zone, and the state dump.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>

#include "app/desktop/cli.h"
#include "fixture.h"

namespace {

// Starts the program through its command-line entry point and checks the state it dumps. A test
// supplies a profile path and extra arguments, run() adds the fixed ones, and the parsed JSON
// lands in a Dump, whose profile() reads the saved integers. The dump file goes away when run()
// returns, while the profile belongs to the test, so several runs on one path act like restarts.
// Check the result of run() before reading a Dump.
struct Dump {
    rapidjson::Document doc;
    int profile(const char* key) const {
        const auto& p = doc["profile"];
        // An absent key reads as 0, the same as a stored zero.
        auto it = p.FindMember(key);
        return it == p.MemberEnd() ? 0 : it->value.GetInt();
    }
};

// Runs the game headless until frame 90 and reads the dump.
bool run(const std::vector<std::string>& extra, const std::string& profile, Dump& out) {
    shelltest::TempDir dir;
    std::string dump = dir.file("dump.json");
    std::vector<std::string> args = {"--headless", "--frames", "90", "--profile",
                                     profile,      "--dump",   dump};
    args.insert(args.end(), extra.begin(), extra.end());
    if (host::runCommandLine(args) != 0) return false;
    std::stringstream text;
    // A missing or empty dump leaves text empty, which RapidJSON reports as a parse error, so
    // run() returns false.
    text << std::ifstream(dump).rdbuf();
    out.doc.Parse(text.str().c_str());
    return !out.doc.HasParseError() && out.doc.IsObject();
}

TEST(CommandLine, DailyLaunchesFollowClockAndZone) {
    shelltest::TempDir dir;
    std::string profile = dir.file("p.db");
    // From 2027-01-01 09:00 in Tokyo: same day, 30 h after the base, days missed.
    const int64_t tokyoMidnight = shelltest::kTokyoMidnight;
    struct Step {
        int64_t clock;
        const char* tz;
        int count;
        int64_t base;
    };
    // The third step is 06:00 on 2 January: the count rises to 2 but the base stays. The fourth is
    // 02:00 on 5 January: the count restarts at 1 and the base moves to that day's midnight.
    const Step steps[] = {
        {shelltest::kEpoch, "Asia/Tokyo", 1, tokyoMidnight},
        {shelltest::kEpoch + 3600, "Asia/Tokyo", 1, tokyoMidnight},
        {tokyoMidnight + 30 * 3600, "Asia/Tokyo", 2, tokyoMidnight},
        {tokyoMidnight + 4 * 86400 + 7200, "Asia/Tokyo", 1, tokyoMidnight + 4 * 86400},
    };
    for (const Step& s : steps) {
        Dump d;
        // Stops at the first failed run, because later steps count from the profile left by
        // earlier ones.
        ASSERT_TRUE(run({"--clock", std::to_string(s.clock), "--tz", s.tz}, profile, d));
        EXPECT_EQ(d.profile("consecutive_login"), s.count) << s.clock;
        EXPECT_EQ(d.profile("daily_basetime"), static_cast<int>(s.base)) << s.clock;
    }
}

TEST(CommandLine, TheZoneSetsTheMidnight) {
    shelltest::TempDir dir;
    Dump d;
    // 00:00 UTC is 19:00 of the day before in New York (winter, UTC-5).
    ASSERT_TRUE(run({"--clock", std::to_string(shelltest::kEpoch), "--tz", "America/New_York"},
                    dir.file("p.db"), d));
    // Midnight of 31 December in New York is 05:00 UTC, 19 hours before kEpoch.
    EXPECT_EQ(d.profile("daily_basetime"), static_cast<int>(shelltest::kEpoch - 19 * 3600));
}

TEST(CommandLine, CohortSetAndTheStartRequests) {
    shelltest::TempDir dir;
    Dump d;
    ASSERT_TRUE(run({"--clock", std::to_string(shelltest::kEpoch), "--cohort", "22", "--set",
                     "sound=-1", "--set", "theme4.png=1"},
                    dir.file("p.db"), d));
    EXPECT_EQ(d.profile("mixpanel_cohort"), 22);
    EXPECT_EQ(d.profile("sound"), -1);
    // The command line set theme4.png, so the run itself has to turn that into unlockedtheme4.
    EXPECT_EQ(d.profile("unlockedtheme4"), 1);
    const auto& requests = d.doc["log"]["video_requests"];
    ASSERT_TRUE(requests.IsArray());
    std::vector<std::string> got;
    for (const auto& r : requests.GetArray()) got.emplace_back(r.GetString());
    // Guards begin() + 3 below; further requests may follow within the 90 frames.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3),
              (std::vector<std::string>{"plugin-init", "plugin-cache", "host-load"}));
}

}  // namespace
