// The fixed game tick: how frames of any rate turn into ticks, and the game played the same
// at every headless --fps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/tick_pacer.h"
#include "run_binary.h"

namespace {

using hosttest::freshDirectory;
using hosttest::readFile;
using hosttest::runVarnello;
using hosttest::writeFile;

// Real-time frames: ticks per frame and overall for a display rate, with the jitter of a
// real one (frames alternately 1 ms early and late).
TEST(TickPacer, FramesOfEveryRate) {
    struct Case {
        double hz;
        double jitter;    // seconds, alternately added and taken off
        int maxPerFrame;  // most ticks any frame ran
        int minPerFrame;
        double speed;  // game seconds per real second
    };
    const std::vector<Case> cases = {
        {60, 0.001, 1, 1, 1.0},     {120, 0.0005, 1, 0, 1.0}, {144, 0.0005, 1, 0, 1.0},
        {240, 0.0002, 1, 0, 1.0},   {90, 0.0005, 1, 0, 1.0},  {50, 0.001, 2, 1, 1.0},
        {30, 0.001, 2, 2, 1.0},     {24, 0.001, 3, 2, 1.0},   {15, 0.0, 4, 4, 1.0},
        {10, 0.0, 4, 4, 40.0 / 60},  // below 15 Hz the game slows as a whole
        {5, 0.0, 4, 4, 20.0 / 60},
    };
    for (const Case& c : cases) {
        eng::TickPacer pacer;
        const int frames = static_cast<int>(c.hz * 20);
        int total = 0, most = 0, least = 1000;
        for (int i = 0; i < frames; ++i) {
            double dt = 1.0 / c.hz + (i % 2 ? c.jitter : -c.jitter);
            int n = pacer.ticksFor(dt);
            total += n;
            if (i > 0) {
                most = std::max(most, n);
                least = std::min(least, n);
            }
        }
        EXPECT_LE(most, c.maxPerFrame) << c.hz << " Hz";
        EXPECT_GE(least, c.minPerFrame) << c.hz << " Hz";
        EXPECT_NEAR(total / 60.0 / 20.0, c.speed, 0.01) << c.hz << " Hz";
    }
}

TEST(TickPacer, StallRunsAFewTicksAndSlowsTheGame) {
    eng::TickPacer pacer;
    EXPECT_EQ(pacer.ticksFor(1.0 / 60), 1);
    EXPECT_EQ(pacer.ticksFor(2.5), eng::TickPacer::kMaxTicksPerFrame);  // not 150 ticks
    EXPECT_EQ(pacer.ticksFor(1.0 / 60), 1);  // and no debt carried into the next frames
    EXPECT_EQ(pacer.ticksFor(0), 0);
    EXPECT_EQ(pacer.ticksFor(-1), 0);  // a clock that went back
    EXPECT_EQ(pacer.ticksFor(1.0 / 60), 1);
}

// Headless frames of 1/N s: after k frames exactly floor(k * 60 / N) ticks.
TEST(TickPacer, FixedRateCountsInIntegers) {
    for (int fps : {1, 7, 24, 30, 50, 59, 60, 61, 90, 120, 144, 240, 1000}) {
        int64_t ran = 0;
        for (int64_t k = 0; k < 5000; ++k) {
            ASSERT_EQ(ran, k * 60 / fps) << fps << " fps, frame " << k;
            ran += eng::ticksInFrame(k, fps);
        }
    }
}

// The same seeded script played at every rate: at 2, 10 and 60 s of simulated time the
// dumps agree in everything but the frame counter. Events fall on half seconds, which are
// whole frames at every rate of the table; a dump of frame f shows the state once frame f
// has run, so the dump of time s is that of frame s * N - 1.
TEST(FixedTick, SameGameAtEveryFrameRate) {
    const std::string dir = freshDirectory("same_game_every_rate");
    const std::vector<int> rates = {24, 30, 50, 60, 90, 120, 144, 240};
    const std::vector<int> times = {2, 10, 60};
    struct Event {
        double at;
        const char* line;
    };
    const std::vector<Event> events = {
        {2.0, "touch-begin 240 100"},  {2.5, "touch-move 200 110"},  {3.0, "touch-end 200 110"},
        {10.5, "touch-begin 240 100"}, {11.0, "touch-move 290 105"}, {11.5, "touch-end 290 105"},
        {30.0, "touch-begin 318 305"}, {30.5, "touch-end 318 305"},  // pause
        {34.0, "touch-begin 240 80"},  {34.5, "touch-end 240 80"},   // resume
        {40.0, "touch-begin 240 100"}, {41.0, "touch-move 220 100"}, {41.5, "touch-end 220 100"},
    };
    const std::regex frameField("\"frame\":[0-9]+,");
    std::vector<std::string> first(times.size());
    for (int fps : rates) {
        std::string script;
        std::vector<std::pair<double, std::string>> lines;
        for (const Event& e : events) lines.emplace_back(e.at, e.line);
        for (size_t i = 0; i < times.size(); ++i)
            lines.emplace_back(times[i] - 0.5 / fps, "dump " + dir + "/" + std::to_string(fps) +
                                                         "_" + std::to_string(times[i]) + ".json");
        std::sort(lines.begin(), lines.end());
        for (const auto& [at, text] : lines) {
            long frame = std::lround(at * fps - (text.rfind("dump", 0) == 0 ? 0.5 : 0));
            script += std::to_string(frame) + " " + text + "\n";
        }
        std::string scriptPath = dir + "/" + std::to_string(fps) + ".txt";
        writeFile(scriptPath, script);
        auto r = runVarnello({"--headless", "--profile", dir + "/" + std::to_string(fps) + ".db",
                              "--seed", "4", "--clock", "1798761600", "--tz", "UTC", "--fps",
                              std::to_string(fps), "--script", scriptPath});
        ASSERT_EQ(r.status, 0) << fps << ": " << r.err;
        for (size_t i = 0; i < times.size(); ++i) {
            std::string dump = readFile(dir + "/" + std::to_string(fps) + "_" +
                                        std::to_string(times[i]) + ".json");
            ASSERT_NE(dump.find("\"tick\":" + std::to_string(times[i] * 60) + ","),
                      std::string::npos)
                << fps << " fps at " << times[i] << " s";
            dump = std::regex_replace(dump, frameField, "");
            if (first[i].empty()) {
                first[i] = dump;
                continue;
            }
            EXPECT_TRUE(dump == first[i])
                << fps << " fps differs from " << rates[0] << " fps at " << times[i] << " s";
        }
    }
    // A run was started and played on.
    EXPECT_NE(first[2].find("\"played_time\":1"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// The built-in player decides once a tick: its run is the same at 60 and at 120 frames a
// second (it used to be a much easier game at 120).
TEST(FixedTick, AutoplayRunIndependentOfFrameRate) {
    const std::string dir = freshDirectory("autoplay_every_rate");
    std::string first;
    for (int fps : {60, 120, 37}) {
        auto r = runVarnello({"--headless", "--profile", dir + "/" + std::to_string(fps) + ".db",
                              "--seed", "3", "--clock", "1798761600", "--tz", "UTC", "--fps",
                              std::to_string(fps), "--autoplay"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string line = r.out.substr(0, r.out.find('\n'));
        EXPECT_NE(line.find("score"), std::string::npos) << line;
        if (first.empty()) first = line;
        EXPECT_EQ(line, first) << fps << " fps";
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
