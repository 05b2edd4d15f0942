// The host's command line. Parsing is a pure function from arguments to options or an
// error message; main() turns an error into exit status 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace host {

// The largest frame side --frame-size takes; larger sizes are refused as bad arguments.
// It bounds the frame's memory (4 bytes a pixel on the software back end, and as much
// again for a screenshot); neither back end needs it otherwise (docs/RELIABILITY.md).
inline constexpr int kMaxFrameSide = 4096;

struct Options {
    bool headless = false;
    std::optional<int64_t> frames;  // stop after this many frames
    int frameWidth = 1080, frameHeight = 1920;
    bool frameSizeGiven = false;  // a window opens at the default size unless given
    std::string profile;          // "" = the per-user default
    std::string resources;        // "" = $VARNELLO_RESOURCES, else found beside the program
    std::string lang;             // "" = from the locale
    std::optional<long> seed;
    std::optional<int64_t> clock;  // seconds since 1970
    std::string tz;
    int fps = 60;
    std::string script;  // file, "-" for standard input, "" = none
    std::string dump;
    std::string screenshot;
    std::vector<std::pair<std::string, int>> sets;  // --set KEY=VALUE, in order
    std::optional<int> cohort;
    bool autoplay = false;
    bool autoplayContinue = false;  // the built-in player takes the continue offer
    bool autoplayTour = false;      // it also visits the other screens between runs
    // --autoplay-challenge N|all: the built-in challenge player plays challenge N, or
    // (kAllChallenges) every challenge of the catalogue in turn.
    std::optional<int> autoplayChallenge;
    static constexpr int kAllChallenges = -1;
    int autoplayChallengeTries = 3;  // games per challenge at most (retries after a loss)
    std::string leaderboard;         // --leaderboard NAME: print that board and exit
    std::string record;              // --record FILE: write the session's recording there
    std::string replay;              // --replay FILE|last: play a recording back
    // Not an option: the seed of the engine's uniform source, chosen by the host when it
    // records a session without --seed (and read back from a recording).
    std::optional<uint64_t> uniformSeed;
    bool help = false;
    bool version = false;
    bool verbose = false;  // --verbose: the log's progress lines too, not only its errors
};

struct OptionsError {
    std::string message;
};

// args excludes the program name.
std::variant<Options, OptionsError> parseOptions(const std::vector<std::string>& args);

// One option as --help and the man page describe it.
struct OptionHelp {
    const char* names;     // "--frames", or several: "--help, --version"
    const char* argument;  // "N", or "" for a flag
    const char* text;      // one paragraph, no line breaks
};
const std::vector<OptionHelp>& optionHelp();

// The --help text, wrapped for a terminal.
std::string usageText();
// The man page's OPTIONS entries, one .TP each.
std::string manPageOptions();

}  // namespace host
