/*
 * Tests the services that touch the host system: starting a program, telling the time and drawing
 * random numbers. Programs are checked through files that a small script leaves in a temporary
 * directory, clocks through fixed times and zones, and generators by replaying a seed. lrand48 has
 * one state for the whole process, so the tests that read it seed it first.
 */
#include "platform/device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

// Polls up to 500 times, 10 ms apart, so it gives up after about five seconds. A detached program
// offers no exit to wait for. An empty file counts as not ready, since a file can exist before its
// text is written.
bool waitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path) && !slurp(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(SpawnDetached, UrlFullOfShellMetacharactersIsOneArgumentAndRunsNothing) {
    char tmpl[] = "/tmp/varnello-spawn-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    fs::create_directory(dir + "/keep");
    // A stand-in for the system opener that records what it was given.
    const std::string opener = dir + "/opener";
    // The argument count is written first, and the URL goes to a temporary name that is then
    // renamed. Once the .url file shows up, both files are therefore complete.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" > \"$0.argc\"\n"
                             "printf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.url\"\n";
    fs::permissions(opener, fs::perms::owner_all);

    // If a shell read this text, the substitutions, separators and pipe would create p1 to p4 or
    // delete keep. The checks below look for those traces.
    const std::string url = "http://x/$(touch " + dir + "/p1);touch " + dir + "/p2 `touch " + dir +
                            "/p3` | touch " + dir + "/p4 && rm -rf " + dir + "/keep #'\"\\ *?<>&";
    ASSERT_TRUE(eng::spawnDetached({opener, url}));
    ASSERT_TRUE(waitForFile(opener + ".url"));
    EXPECT_EQ(slurp(opener + ".url"), url);
    EXPECT_EQ(slurp(opener + ".argc"), "1\n");
    for (const char* p : {"/p1", "/p2", "/p3", "/p4"}) EXPECT_FALSE(fs::exists(dir + p)) << p;
    EXPECT_TRUE(fs::exists(dir + "/keep"));
    fs::remove_all(dir);
}

TEST(SpawnDetached, ProgramThatCannotStartReportsFalse) {
    EXPECT_FALSE(eng::spawnDetached({"/nonexistent/varnello-opener", "http://x"}));
    EXPECT_FALSE(eng::spawnDetached({}));
}

TEST(Clock, FixedClockAdvancesByWhatTheHostSays) {
    eng::Clock c;
    c.setFixed(1700000000);
    EXPECT_TRUE(c.isFixed());
    EXPECT_EQ(c.now(), 1700000000);
    for (int i = 0; i < 59; ++i) c.advance(1.0 / 60);
    EXPECT_EQ(c.now(), 1700000000);  // 59 frames are not yet a second
    c.advance(1.0 / 60);
    EXPECT_EQ(c.now(), 1700000001);
    EXPECT_NEAR(c.nowPrecise(), 1700000001.0, 1e-6);
    // This adds 216000 rounded fractions of a second, and their accumulated error must not cost a
    // whole second.
    for (int i = 0; i < 60 * 3600; ++i) c.advance(1.0 / 60);  // an hour of frames
    EXPECT_EQ(c.now(), 1700000001 + 3600);
}

TEST(Clock, RealClockFollowsTheSystem) {
    eng::Clock c;
    EXPECT_FALSE(c.isFixed());
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The second may tick over between the two readings, hence the tolerance of one.
    EXPECT_LE(std::llabs(c.now() - now), 1);
}

TEST(Clock, LocalTimeUsesTheChosenZone) {
    eng::Clock c;
    c.setTimeZone("UTC");
    eng::LocalTime t = c.local(86399);  // last second of 1970-01-01
    EXPECT_EQ(t.year, 1970);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 59);
    // POSIX zones count hours west of Greenwich, so -9 means nine hours ahead. 86399 + 32400 =
    // 118799 seconds, which is 08:59:59 on the second day.
    c.setTimeZone("JST-9");  // POSIX form works without the zone database
    t = c.local(86399);
    EXPECT_EQ(t.day, 2);
    EXPECT_EQ(t.hour, 8);
    if (fs::exists("/usr/share/zoneinfo/America/New_York")) {
        c.setTimeZone("America/New_York");
        // Second 0 is midnight UTC, and New York is five hours behind in winter, so it is 19:00 on
        // the last day of 1969.
        t = c.local(0);
        EXPECT_EQ(t.year, 1969);
        EXPECT_EQ(t.month, 12);
        EXPECT_EQ(t.day, 31);
        EXPECT_EQ(t.hour, 19);
    }
}

TEST(Random, UniformStaysInRangeAndReplaysFromItsSeed) {
    eng::Random a, b;
    a.seed(7);
    b.seed(7);
    double sum = 0;
    for (int i = 0; i < 100000; ++i) {
        float x = a.uniform();
        ASSERT_GE(x, 0.0f);
        ASSERT_LT(x, 1.0f);
        ASSERT_EQ(x, b.uniform());
        sum += x;
    }
    // The mean of 100000 even draws strays by about 0.001, so 0.01 leaves ample room.
    EXPECT_NEAR(sum / 100000, 0.5, 0.01);
    eng::Random c;
    c.seed(8);
    a.seed(7);
    EXPECT_NE(a.uniform(), c.uniform());
}

TEST(Random, EngineDrawsDoNotMoveLrand48) {
    srand48(99);
    long first = lrand48();
    srand48(99);
    eng::Random r;
    r.seed(99);
    // If these draws used the lrand48 state, the call below would return a later number of the
    // sequence than first.
    for (int i = 0; i < 10; ++i) r.uniform();
    EXPECT_EQ(lrand48(), first);
}

TEST(RandomSeeder, FixedSeedReplacesTheTime) {
    eng::RandomSeeder timeSeeded;
    timeSeeded.seedWithTime(1234);
    long fromTime = lrand48();
    srand48(1234);
    EXPECT_EQ(lrand48(), fromTime);

    eng::RandomSeeder fixed;
    fixed.setFixedSeed(42);
    // With a fixed seed the argument is ignored: 1234 and 99999 both restart the sequence of 42.
    fixed.seedWithTime(1234);
    long a = lrand48();
    fixed.seedWithTime(99999);  // a later reseed "with the time" replays the same sequence
    EXPECT_EQ(lrand48(), a);
    srand48(42);
    EXPECT_EQ(lrand48(), a);
}
