/*
 * Feeds argument lists to parseOptions and checks which of its two results comes back: filled
 * Options or an OptionsError with a message. Tests of accepted input go through parseOk, which
 * turns an unexpected error into a test failure. Refused input goes to the parser directly.
 */
#include "app/desktop/options.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// ADD_FAILURE marks the test as failed without stopping it, so the caller goes on with default
// Options and its own checks may fail as well. The first message printed is the parser's and names
// the real cause.
Options parseOk(std::vector<std::string> args) {
    auto result = parseOptions(args);
    if (auto* e = std::get_if<OptionsError>(&result)) {
        ADD_FAILURE() << e->message;
        return {};
    }
    return std::get<Options>(result);
}

TEST(Options, DefaultsWithNoArguments) {
    Options o = parseOk({});
    EXPECT_FALSE(o.headless);
    // Frames, seed, clock and cohort are optional values, so this asks whether one was given at
    // all. A given zero would count as present.
    EXPECT_FALSE(o.frames);
    EXPECT_EQ(o.frameWidth, 1080);
    EXPECT_EQ(o.frameHeight, 1920);
    EXPECT_EQ(o.fps, 60);
    EXPECT_TRUE(o.profile.empty());
    EXPECT_FALSE(o.seed);
    EXPECT_FALSE(o.clock);
    EXPECT_FALSE(o.cohort);
}

TEST(Options, TheWholeCommandLine) {
    // Mixes the accepted spellings. A value may follow as its own argument, even one starting with
    // a dash such as -7 or a lone dash. It may also be joined to the flag: in --set=best=-3 the
    // first equals sign ends the flag and the second splits the key best from the value -3.
    Options o = parseOk({"--headless",
                         "--frames",
                         "120",
                         "--frame-size",
                         "1080x2340",
                         "--profile",
                         "/tmp/p.sqlite",
                         "--resources",
                         "/r",
                         "--lang",
                         "pt",
                         "--seed",
                         "-7",
                         "--clock",
                         "1798761600",
                         "--tz",
                         "Asia/Tokyo",
                         "--fps",
                         "30",
                         "--script",
                         "-",
                         "--dump",
                         "d.json",
                         "--screenshot",
                         "s.png",
                         "--set",
                         "star=12",
                         "--set=best=-3",
                         "--cohort",
                         "5",
                         "--autoplay"});
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(*o.frames, 120);
    EXPECT_EQ(o.frameWidth, 1080);
    EXPECT_EQ(o.frameHeight, 2340);
    // Tells a size that was asked for from the default one; the width alone could not, since 1080
    // is also the default.
    EXPECT_TRUE(o.frameSizeGiven);
    EXPECT_EQ(o.profile, "/tmp/p.sqlite");
    EXPECT_EQ(o.resources, "/r");
    EXPECT_EQ(o.lang, "pt");
    EXPECT_EQ(*o.seed, -7);
    EXPECT_EQ(*o.clock, 1798761600);
    EXPECT_EQ(o.tz, "Asia/Tokyo");
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.script, "-");
    EXPECT_EQ(o.dump, "d.json");
    EXPECT_EQ(o.screenshot, "s.png");
    ASSERT_EQ(o.sets.size(), 2u);
    // A repeated --set adds to the list in command-line order, whichever spelling is used.
    EXPECT_EQ(o.sets[0], (std::pair<std::string, int>{"star", 12}));
    EXPECT_EQ(o.sets[1], (std::pair<std::string, int>{"best", -3}));
    EXPECT_EQ(*o.cohort, 5);
    EXPECT_TRUE(o.autoplay);
}

TEST(Options, TheFrameSizeGoesUpTo4096ASide) {
    // Covers both ends of the range and one uneven size. Swapped sides would go unnoticed in the
    // square sizes, but 2304x4096 would come back as 4096x2304.
    for (const char* size : {"1x1", "4096x4096", "2304x4096"}) {
        Options o = parseOk({"--frame-size", size});
        EXPECT_EQ(std::to_string(o.frameWidth) + "x" + std::to_string(o.frameHeight), size);
    }
}

TEST(Options, TourFlagImpliesAutoplay) {
    Options tour = parseOk({"--autoplay-tour"});
    EXPECT_TRUE(tour.autoplay);
    EXPECT_TRUE(tour.autoplayTour);
    EXPECT_FALSE(parseOk({"--autoplay"}).autoplayTour);
}

TEST(Options, ModesThatPrintAndExit) {
    EXPECT_TRUE(parseOk({"--help"}).help);
    EXPECT_TRUE(parseOk({"--version"}).version);
    EXPECT_EQ(parseOk({"--leaderboard", "TopScore"}).leaderboard, "TopScore");
}

TEST(Options, BadArgumentsAreRefused) {
    // Each row breaks one rule, such as an unknown flag, a missing value, text after a number, a
    // side of 0 or 4097, or a value given to a plain switch. The row with 99999999999 is a
    // well-formed number that does not fit the 32-bit int a set value is stored in.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"extra"},
        {"--frames"},
        {"--frames", "-1"},
        {"--frames", "12x"},
        {"--frame-size", "1080"},
        {"--frame-size", "0x1920"},
        {"--frame-size", "1080x"},
        {"--frame-size", "axb"},
        {"--frame-size", "4097x1920"},
        {"--frame-size", "1080x4097"},
        {"--frame-size", "16384x16384"},
        {"--fps", "0"},
        {"--fps", "sixty"},
        {"--seed", "1.5"},
        {"--clock", "-5"},
        {"--clock", "now"},
        {"--set", "star"},
        {"--set", "=4"},
        {"--set", "star=abc"},
        {"--set", "star=99999999999"},
        {"--cohort", ""},
        {"--headless=yes"},
        {"--script", ""},
        {"--leaderboard"},
    };
    for (const auto& args : cases) {
        auto result = parseOptions(args);
        // Must be fatal, because std::get on the next line would throw if the result held Options.
        ASSERT_TRUE(std::holds_alternative<OptionsError>(result)) << args[0];
        EXPECT_FALSE(std::get<OptionsError>(result).message.empty());
    }
}

}  // namespace
}  // namespace host
