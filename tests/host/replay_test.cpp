// Recordings of a session and their replay through the binary: the same end state, the
// first differing tick named, damaged files refused cleanly, the last sessions kept.
#include "app/desktop/replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

using hosttest::freshDirectory;
using hosttest::readFile;
using hosttest::runVarnello;
using hosttest::writeFile;
namespace fs = std::filesystem;

// Each test works in a folder named after itself, so profiles and recordings of one test never
// reach another. GoogleTest runs TearDown after a failed ASSERT too, so the folder goes away
// either way.
class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A short session with every kind of scripted input: the built-in player's touches and
    // video callbacks (it takes the continue), plugin verbs, a trip to the background.
    hosttest::RunResult record(const std::string& file,
                               const std::vector<std::string>& extra = {}) {
        writeFile(path("s.txt"),
                  "70 plugin-available on\n75 plugin-reward\n76 plugin-dismiss\n"
                  "400 background\n430 foreground\n440 plugin-available off\n");
        // Seed, clock and time zone are pinned so that the session plays out the same on each run.
        // The result is handed back unchecked, so callers must look at the status.
        std::vector<std::string> args{
            "--headless",   "--profile", path("p.sqlite"), "--autoplay", "--autoplay-continue",
            "--seed",       "6",         "--clock",        "1798761600", "--tz",
            "Europe/Paris", "--frames",  "1500",           "--script",   path("s.txt"),
            "--record",     path(file)};
        // Appended after the fixed options, which lets a test ask for a dump as well without a
        // second copy of the list.
        args.insert(args.end(), extra.begin(), extra.end());
        return runVarnello(args);
    }
    std::string dir_;
};

// A replay is not held to the frame count of the session, so that field is cut from both dumps
// before they are compared. The pattern needs the comma behind the number, so a frame field
// standing last in its object would stay.
std::string withoutFrame(const std::string& dump) {
    return std::regex_replace(dump, std::regex("\"frame\":[0-9]+,"), "");
}

TEST_F(Replay, SameEndStateAndDumpAsTheSession) {
    auto r = record("a.vrec", {"--dump", path("played.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string rec = readFile(path("a.vrec"));
    // A leading line break ties the header entries to the start of a line. Input entries begin
    // with a space instead, because their tick number comes first and is not fixed here.
    for (const char* expected :
         {"\nproviders scripted\n", "\ntz Europe/Paris\n", "\nclock 1798761600\n", "\nseed 6\n",
          " plugin-reward\n", " background\n", " foreground\n", " touch-begin ", " digest ",
          "\n1470 end "})  // 1500 frames, 30 of them away: no ticks there
        EXPECT_NE(rec.find(expected), std::string::npos) << expected;

    // No seed, clock, time zone or script is passed: the recording has to supply them all.
    auto replayed =
        runVarnello({"--headless", "--replay", path("a.vrec"), "--dump", path("replayed.json")});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_NE(replayed.out.find("the end state matches"), std::string::npos);
    EXPECT_EQ(withoutFrame(readFile(path("replayed.json"))),
              withoutFrame(readFile(path("played.json"))));

    // Recording changes nothing in the session itself.
    std::vector<std::string> plain{"--headless",
                                   "--profile",
                                   path("q.sqlite"),
                                   "--autoplay",
                                   "--autoplay-continue",
                                   "--seed",
                                   "6",
                                   "--clock",
                                   "1798761600",
                                   "--tz",
                                   "Europe/Paris",
                                   "--frames",
                                   "1500",
                                   "--script",
                                   path("s.txt"),
                                   "--dump",
                                   path("plain.json")};
    // The same options and script as record(), without --record. It needs a profile of its own,
    // since p.sqlite already holds the progress of the recorded session and would give another
    // start.
    ASSERT_EQ(runVarnello(plain).status, 0);
    // Compared whole, frame count included, because both sessions ran the same 1500 frames.
    EXPECT_EQ(readFile(path("plain.json")), readFile(path("played.json")));
}

// A session without --seed and --clock replays too: the recording keeps the uniform
// source's seed and every whole second the game saw.
TEST_F(Replay, UnseededSessionOnTheRealClock) {
    auto r = runVarnello({"--headless", "--profile", path("p.sqlite"), "--autoplay", "--frames",
                          "900", "--record", path("u.vrec")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string rec = readFile(path("u.vrec"));
    EXPECT_NE(rec.find("\nrandom "), std::string::npos);
    // This run sees later seconds than the session did, so it can match only if it takes the time
    // from the recording.
    auto replayed = runVarnello({"--headless", "--replay", path("u.vrec")});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
}

// Changes one input in an otherwise valid recording. The file still reads well, so the difference
// has to show up in the game state.
TEST_F(Replay, ADifferentInputNamesTheFirstDifferingTick) {
    ASSERT_EQ(record("a.vrec").status, 0);
    std::string rec = readFile(path("a.vrec"));
    // Move the first aiming drag after tick 300 somewhere else.
    std::smatch m;
    // Starts at the first line of tick 300, so the match below is a drag from there on.
    std::string::const_iterator from = rec.cbegin() + rec.find("\n300 ");
    ASSERT_TRUE(std::regex_search(from, rec.cend(), m, std::regex("\n([0-9]+) touch-move [^\n]+")));
    long tick = std::stol(m[1]);
    std::string changed = rec;
    // The match position counts from the iterator the search started at, so the offset of that
    // iterator is added to get the place in the whole file.
    changed.replace(m.position(0) + (from - rec.cbegin()), m.length(0),
                    "\n" + std::to_string(tick) + " touch-move 160 40");
    writeFile(path("b.vrec"), changed);
    auto replayed = runVarnello({"--headless", "--replay", path("b.vrec")});
    EXPECT_EQ(replayed.status, 1);
    // Digests are taken every kDigestEvery ticks, so a changed input shows at the next multiple
    // after it. If that were 60, a drag at tick 310 would be noticed at (310 / 60 + 1) * 60 = 360,
    // and one at tick 300 also at 360.
    long first = (tick / host::kDigestEvery + 1) * host::kDigestEvery;
    EXPECT_NE(replayed.err.find("differs from the recording at tick " + std::to_string(first)),
              std::string::npos)
        << replayed.err;
}

// Cut at every line, or in the middle of one, a recording replays up to the cut and says
// so with status 1: never a crash, never a success.
TEST_F(Replay, CutAtAnyLine) {
    auto r = runVarnello({"--headless", "--profile", path("p.sqlite"), "--autoplay", "--seed", "2",
                          "--clock", "1798761600", "--tz", "UTC", "--frames", "400", "--record",
                          path("a.vrec")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string rec = readFile(path("a.vrec"));
    std::vector<size_t> cuts;
    // Each cut falls just behind a line break, so these pieces consist of whole lines and lack
    // nothing but what follows.
    for (size_t at = rec.find('\n'); at != std::string::npos; at = rec.find('\n', at + 1))
        cuts.push_back(at + 1);
    cuts.pop_back();  // the whole file
    // Guards the index 12 used next, and makes sure the session was long enough to be worth
    // cutting.
    ASSERT_GT(cuts.size(), 20u);
    // Adds an empty file, a cut five bytes in, one shortly before the end of the thirteenth line
    // and one that breaks the last line. The list is built in full before the loop runs, so
    // growing the vector does not disturb the read of cuts[12].
    for (size_t cut : {size_t(0), size_t(5), cuts[12] - 3, rec.size() - 4}) cuts.push_back(cut);
    for (size_t cut : cuts) {
        writeFile(path("cut.vrec"), rec.substr(0, cut));
        auto replayed = runVarnello({"--headless", "--replay", path("cut.vrec")});
        EXPECT_EQ(replayed.status, 1) << "cut at byte " << cut << ": " << replayed.err;
        // Either message will do, since an early cut leaves no tick to stop at.
        bool explained = replayed.err.find("stops at tick") != std::string::npos ||
                         replayed.err.find("nothing to replay") != std::string::npos;
        EXPECT_TRUE(explained) << "cut at byte " << cut << ": " << replayed.err;
    }
    // Lines that cannot be read, ticks that go back or jump, text after the end.
    std::string body = rec.substr(rec.find("start\n") + 6);
    // The start line divides the header from the ticks, and 6 is its length with the line break,
    // so head and body join up without a gap.
    std::string head = rec.substr(0, rec.find("start\n") + 6);
    // Most cases put one bad line in front of a sound body, so nothing before it can fail. The
    // last two differ: one adds text behind the end, the other spoils the header.
    for (const std::string& bad :
         {head + "x touch-begin 1 2\n" + body, head + "0 touch-begin nan 2\n" + body,
          head + "0 fly 1 2\n" + body, head + "0 clock -5\n" + body, head + "5000 back\n" + body,
          head + "0 digest 12\n" + body, rec + "10 back\n",
          rec.substr(0, rec.find("\nstart\n")) + "\nset %zz 1\nstart\n" + body}) {
        writeFile(path("bad.vrec"), bad);
        auto replayed = runVarnello({"--headless", "--replay", path("bad.vrec")});
        EXPECT_EQ(replayed.status, 1) << replayed.err;
        // The message has to say which line is at fault, and not merely that the file is bad.
        EXPECT_NE(replayed.err.find("line "), std::string::npos) << replayed.err;
    }
    writeFile(path("empty.vrec"), "");
    EXPECT_EQ(runVarnello({"--headless", "--replay", path("empty.vrec")}).status, 1);
    EXPECT_EQ(runVarnello({"--headless", "--replay", path("missing.vrec")}).status, 1);
    // A folder in place of a file must be refused like a missing file, with status 1.
    EXPECT_EQ(runVarnello({"--headless", "--replay", dir_}).status, 1);
}

// The folder beside the profile keeps the 20 newest sessions; --replay last plays the
// newest.
TEST_F(Replay, KeepsTheLastSessions) {
    // The folder follows from the profile path alone; a profile held in memory has no place on
    // disk and gets an empty name.
    const std::string folder = host::recordingsFolderFor(path("p.sqlite"));
    EXPECT_EQ(folder, path("runs"));
    EXPECT_EQ(host::recordingsFolderFor(":memory:"), "");
    fs::create_directories(folder);
    // Two digits keep the order of the names equal to the order of the numbers, from 00 for the
    // oldest to 24 for the newest.
    for (int i = 0; i < 25; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/20260101-0000%02d-1.vrec", i);
        writeFile(folder + name, "old");
    }
    // Has another extension, so it neither counts as a recording nor may be deleted with them.
    writeFile(folder + "/notes.txt", "kept");
    std::string error;
    // Makes room for the file about to be written: of the 25 old ones 19 stay, numbers 06 to 24,
    // and the new one brings the count to 20. That is why 05 must be gone and 06 still there.
    std::string fresh = host::newRecordingPath(folder, error);
    ASSERT_FALSE(fresh.empty()) << error;
    writeFile(fresh, "new");
    int kept = 0;
    for (const auto& e : fs::directory_iterator(folder)) kept += e.path().extension() == ".vrec";
    EXPECT_EQ(kept, host::kKeptRecordings);
    EXPECT_FALSE(fs::exists(folder + "/20260101-000005-1.vrec"));
    EXPECT_TRUE(fs::exists(folder + "/20260101-000006-1.vrec"));
    EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
    EXPECT_EQ(host::latestRecording(folder), fresh);

    ASSERT_EQ(record("a.vrec").status, 0);
    // The newest file holds just the word new so far, so a real recording is copied over it before
    // it is replayed.
    fs::copy_file(path("a.vrec"), fresh, fs::copy_options::overwrite_existing);
    // The word last is looked up beside the given profile, so --profile decides which folder is
    // searched.
    auto last = runVarnello({"--headless", "--replay", "last", "--profile", path("p.sqlite")});
    EXPECT_EQ(last.status, 0) << last.err;
    // This profile lies in a folder that does not exist, which has to end in a plain message and
    // status 1.
    auto none =
        runVarnello({"--headless", "--replay", "last", "--profile", path("elsewhere/p.sqlite")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no recording"), std::string::npos) << none.err;
}

// Status 2 marks options that do not go together, unlike the status 1 of a replay that was tried
// and failed. The recording itself is good, so the added option is the sole reason for the
// refusal.
TEST_F(Replay, OptionsThatWouldChangeTheReplayAreRefused) {
    ASSERT_EQ(record("a.vrec").status, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--replay", path("a.vrec"), "--autoplay"},
          {"--replay", path("a.vrec"), "--seed", "3"},
          {"--replay", path("a.vrec"), "--set", "star=5"}}) {
        auto r = runVarnello(args);
        EXPECT_EQ(r.status, 2) << r.err;
    }
}

}  // namespace
