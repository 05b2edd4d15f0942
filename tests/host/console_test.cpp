// What the program prints by itself: nothing on a normal start, the log with --verbose or
// VARNELLO_LOG, and one clear line for a resource folder that is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "run_binary.h"

namespace {

using hosttest::freshDirectory;
using hosttest::runVarnello;
using hosttest::withoutLeakSummary;

TEST(Console, QuietUnlessAskedForTheLog) {
    // One folder and one profile path serve all four cases, so the later cases start with whatever
    // the first one left there.
    const std::string dir = freshDirectory("console");
    const std::vector<std::string> run{"--headless", "--frames", "90", "--profile",
                                       dir + "/p.sqlite"};
    struct Case {
        const char* name;
        const char* environment;  // VARNELLO_LOG, or nullptr for unset
        bool verboseFlag;
        bool logs;
    };
    const Case cases[] = {
        {"a normal start", nullptr, false, false},
        {"VARNELLO_LOG=0", "0", false, false},
        {"VARNELLO_LOG=1", "1", false, true},
        {"--verbose", nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is set in the test process for the started program to inherit; the last
        // argument, 1, replaces a value that is already there.
        if (c.environment) setenv("VARNELLO_LOG", c.environment, 1);
        std::vector<std::string> args = run;
        if (c.verboseFlag) args.push_back("--verbose");
        auto r = runVarnello(args);
        // This comes before the first assertion because a failing ASSERT leaves the function at
        // once, and the variable would then leak into later tests of this process.
        unsetenv("VARNELLO_LOG");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << "no physics banner, verbose or not";
        if (c.logs) {
            // The log belongs on the error stream. One known line proves it is on, so the rest of
            // the log may change without breaking this test.
            EXPECT_NE(r.err.find("FRAME SIZE: x: 1080"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(withoutLeakSummary(r.err), "");
        }
    }
    std::filesystem::remove_all(dir);
}

// A window on a machine whose sound goes through ALSA: ALSA's own lines never show; with no
// sound device the verbose log says so once.
TEST(Console, NoSoundDeviceIsNoErrorAndAtMostOneLogLine) {
    const std::string dir = freshDirectory("alsa");
    for (bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "quiet");
        // Here env sets the audio driver for the child alone, so nothing has to be undone
        // afterwards. runProgram takes the program itself as the first element, and leaving out
        // --headless selects the window path.
        std::vector<std::string> args{
            "/usr/bin/env", "SDL_AUDIODRIVER=alsa", VARNELLO_BINARY, "--frames", "5",
            "--profile",    dir + "/p.sqlite"};
        if (verbose) args.push_back("--verbose");
        auto r = hosttest::runProgram(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
        if (!verbose) {
            EXPECT_EQ(withoutLeakSummary(r.err), "");
        }
        size_t lines = 0;
        // Each search resumes one character past the last match, so the loop counts occurrences
        // and ends when find returns npos.
        for (size_t at = r.err.find("sound: "); at != std::string::npos;
             at = r.err.find("sound: ", at + 1))
            ++lines;
        // Zero must pass too, since a machine with a working sound device has nothing to report.
        EXPECT_LE(lines, 1u) << r.err;
    }
    std::filesystem::remove_all(dir);
}

TEST(Console, AScreenshotThatCannotBeWrittenIsOneLine) {
    for (bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        std::vector<std::string> args{"--frames",     "5",
                                      "--profile",    ":memory:",
                                      "--screenshot", "/nonexistent/varnello/s.png"};
        if (headless) args.insert(args.begin(), "--headless");
        auto r = runVarnello(args);
        EXPECT_EQ(r.status, 1);
        std::string err = withoutLeakSummary(r.err);
        // Using rfind with position 0 tests for a prefix, which leaves the text after the path
        // free.
        EXPECT_EQ(err.rfind("varnello: cannot write the screenshot /nonexistent/varnello/s.png", 0),
                  0u)
            << err;
        // Exactly one newline means one complete line, with no second message after it.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(Console, AResourceFolderThatIsNotThereIsOneLine) {
    auto r = runVarnello({"--headless", "--frames", "5", "--resources", "/nonexistent/varnello"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "varnello: --resources: \"/nonexistent/varnello\" is not a folder (see "
              "varnello --help)\n");
    // The same bad folder given through the environment gets past the option parsing and fails
    // later: status 1 without the help hint, where the option gave status 2.
    setenv("VARNELLO_RESOURCES", "/nonexistent/varnello", 1);
    r = runVarnello({"--headless", "--frames", "5", "--profile", ":memory:"});
    unsetenv("VARNELLO_RESOURCES");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(withoutLeakSummary(r.err),
              "varnello: the resources /nonexistent/varnello are not a folder\n");
}

}  // namespace
