/*
 * Turns the command line into an Options value or one error message, and renders the option help
 * as terminal text and as man page source. parseOptions looks each name up among the flags, then
 * among the options with a value, whose handlers check the text and store it; rules about
 * combinations come after the last argument. usageText and manPageOptions both walk the table in
 * optionHelp, which the parser does not consult, so a new option needs a row in a parsing table
 * and one in the help.
 */
#include "options.h"

#include <charconv>
#include <climits>
#include <functional>
#include <map>

namespace host {
namespace {

// The whole string must be the number: from_chars skips no leading space and takes no plus sign,
// so " 5", "+5", "5x" and "" all give nullopt. A number too large for T fails through ec, before
// the range test could be misled by it.
template <class T>
std::optional<T> parseInteger(const std::string& s, T min, T max) {
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) {
        return std::nullopt;
    }
    return v;
}

// Splits at the first 'x', and each side must be a whole number in range. "1080x1920" gives {1080,
// 1920}; "1080x" fails on its empty height, and "10x20x30" because "20x30" is no integer.
std::optional<std::pair<int, int>> parseFrameSize(const std::string& s) {
    size_t x = s.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto w = parseInteger<int>(s.substr(0, x), 1, kMaxFrameSide);
    auto h = parseInteger<int>(s.substr(x + 1), 1, kMaxFrameSide);
    if (!w || !h) return std::nullopt;
    return std::pair{*w, *h};
}

// One option taking a value: stores it into `o`, or returns an error message.
using ValueHandler = std::function<std::optional<std::string>(Options& o, const std::string&)>;

// Returns the message in the type the handlers return, so they can pass it straight on. For
// example: --fps: "0" is not a frame rate from 1 to 1000.
std::optional<std::string> bad(const std::string& option, const std::string& value,
                               const char* expected) {
    return option + ": \"" + value + "\" is not " + expected;
}

// The keys are the names as typed, dashes included. Each handler writes to `o` only once its value
// has passed, and returns nullopt for success. Giving an option twice keeps the later value,
// except for --set, which collects them.
const std::map<std::string, ValueHandler>& valueOptions() {
    static const std::
        map<std::string, ValueHandler>
            table =
                {
                    {"--frames",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // 0 is accepted, and a headless run then goes through no frame at all.
                         auto n = parseInteger<int64_t>(v, 0, INT64_MAX);
                         if (!n) return bad("--frames", v, "a frame count");
                         o.frames = *n;
                         return std::nullopt;
                     }},
                    {"--frame-size",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         auto size = parseFrameSize(v);
                         if (!size)
                             return bad("--frame-size", v,
                                        "WxH in pixels, 1 to 4096 a side (e.g. 1080x1920)");
                         o.frameWidth = size->first;
                         o.frameHeight = size->second;
                         // Set apart from the numbers, because a size that equals the default
                         // could not otherwise be told from none given.
                         o.frameSizeGiven = true;
                         return std::nullopt;
                     }},
                    {"--profile",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // An empty value can still arrive here, as "--profile=" or as an empty
                         // argument; the handlers that take text refuse it.
                         if (v.empty()) return bad("--profile", v, "a path");
                         o.profile = v;
                         return std::nullopt;
                     }},
                    {"--resources",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         if (v.empty()) return bad("--resources", v, "a directory");
                         o.resources = v;
                         return std::nullopt;
                     }},
                    {"--lang",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // Only emptiness is checked; an unknown language code passes this point.
                         if (v.empty()) return bad("--lang", v, "a language code");
                         o.lang = v;
                         return std::nullopt;
                     }},
                    {"--seed",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // The full range of long, so negative seeds are accepted; the headless
                         // player converts the seed to an unsigned 64-bit number.
                         auto n = parseInteger<long>(v, LONG_MIN, LONG_MAX);
                         if (!n) return bad("--seed", v, "an integer");
                         o.seed = *n;
                         return std::nullopt;
                     }},
                    {"--clock",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // Up to the end of year 9999, which local-time conversion still handles.
                         auto n = parseInteger<int64_t>(v, 0, 253402300799);
                         if (!n) return bad("--clock", v, "seconds since 1970 (0 to 253402300799)");
                         o.clock = *n;
                         return std::nullopt;
                     }},
                    {"--tz",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         if (v.empty()) return bad("--tz", v, "a time zone");
                         o.tz = v;
                         return std::nullopt;
                     }},
                    {"--fps",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // The lower bound keeps the frame length of 1/N s finite.
                         auto n = parseInteger<int>(v, 1, 1000);
                         if (!n) return bad("--fps", v, "a frame rate from 1 to 1000");
                         o.fps = *n;
                         return std::nullopt;
                     }},
                    {"--script",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // "-" needs no case of its own: it is stored like a file name.
                         if (v.empty()) return bad("--script", v, "a file or -");
                         o.script = v;
                         return std::nullopt;
                     }},
                    {"--dump",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         if (v.empty()) return bad("--dump", v, "a file");
                         o.dump = v;
                         return std::nullopt;
                     }},
                    {"--screenshot",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         if (v.empty()) return bad("--screenshot", v, "a file");
                         o.screenshot = v;
                         return std::nullopt;
                     }},
                    {"--set",
                     [](
                         Options& o, const std::string&
                                         v) -> std::
                                                optional<std::string> {
                                                    // Splits at the first '=' and refuses an empty key.
                                                    // "coins=5" gives the key "coins" and 5; "=5" fails
                                                    // here, while "a=1=2" gets past this test and fails
                                                    // below, since "1=2" is no integer.
                                                    size_t eq = v.find('=');
                                                    if (eq == std::string::npos || eq == 0)
                                                        return bad("--set", v, "KEY=VALUE");
                                                    auto n = parseInteger<int>(v.substr(eq + 1),
                                                                               INT_MIN, INT_MAX);
                                                    if (!n)
                                                        return bad(
                                                            "--set", v,
                                                            "KEY=VALUE with an integer VALUE");
                                                    // Appended in command-line order, with a repeated
                                                    // key kept as a second entry.
                                                    o.sets.emplace_back(v.substr(0, eq), *n);
                                                    return std::nullopt;
                                                }},
                    {"--cohort",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         auto n = parseInteger<int>(v, INT_MIN, INT_MAX);
                         if (!n) return bad("--cohort", v, "an integer");
                         o.cohort = *n;
                         return std::nullopt;
                     }},
                    {"--autoplay-challenge",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // Tested before the number, which "all" would fail to be. Numbers start
                         // at 0, so a negative one is refused.
                         if (v == "all") {
                             o.autoplayChallenge = Options::kAllChallenges;
                             return std::nullopt;
                         }
                         auto n = parseInteger<int>(v, 0, INT_MAX);
                         if (!n) return bad("--autoplay-challenge", v, "a challenge number or all");
                         o.autoplayChallenge = *n;
                         return std::nullopt;
                     }},
                    {"--autoplay-challenge-tries",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // At least 1, so that each challenge may be played once.
                         auto n = parseInteger<int>(v, 1, 1000);
                         if (!n)
                             return bad("--autoplay-challenge-tries", v, "a count from 1 to 1000");
                         o.autoplayChallengeTries = *n;
                         return std::nullopt;
                     }},
                    {"--record",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         if (v.empty()) return bad("--record", v, "a file");
                         o.record = v;
                         return std::nullopt;
                     }},
                    {"--replay",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         // "last" is stored as it stands, like any file name; nothing here looks
                         // for the recording.
                         if (v.empty()) return bad("--replay", v, "a recording or last");
                         o.replay = v;
                         return std::nullopt;
                     }},
                    {"--leaderboard",
                     [](Options& o, const std::string& v) -> std::optional<std::string> {
                         if (v.empty()) return bad("--leaderboard", v, "a leaderboard name");
                         o.leaderboard = v;
                         return std::nullopt;
                     }},
                };
    return table;
}

// Maps each flag to the bool member it sets, so a new flag needs only a member and a row here. Two
// names may share a member, as --help and -h do.
const std::map<std::string, bool Options::*>& flagOptions() {
    static const std::map<std::string, bool Options::*> table = {
        {"--headless", &Options::headless},
        {"--autoplay", &Options::autoplay},
        {"--autoplay-continue", &Options::autoplayContinue},
        {"--autoplay-tour", &Options::autoplayTour},
        {"--help", &Options::help},
        {"-h", &Options::help},
        {"--version", &Options::version},
        {"--verbose", &Options::verbose},
    };
    return table;
}

}  // namespace

// Reads the arguments left to right and returns at the first one that is wrong, so a single error
// is reported however many there are. Nothing is printed or opened here; the caller gets the
// options or the message.
std::variant<Options, OptionsError> parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only names with two dashes are split at '=', and at the first one: "--set=coins=5"
        // becomes "--set" with the value "coins=5". "-h=1" stays whole and ends as an unknown
        // option.
        if (size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (auto flag = flagOptions().find(name); flag != flagOptions().end()) {
            // Refused even when the text after '=' is empty, since inlineValue is then set to an
            // empty string.
            if (inlineValue) return OptionsError{name + " takes no value"};
            o.*(flag->second) = true;
            continue;
        }
        auto handler = valueOptions().find(name);
        if (handler == valueOptions().end()) {
            // Quotes the argument as typed, with any "=value", as `name` has lost that part by
            // now.
            return OptionsError{"unknown option \"" + args[i] + "\""};
        }
        // Must come before the next line, which steps to the following argument without a check of
        // its own. "--lang=" does have a value, an empty one, and is left for the handler to
        // refuse.
        if (!inlineValue && i + 1 >= args.size()) return OptionsError{name + " needs a value"};
        // ++i uses the argument up, so the loop does not read it as an option. It is taken
        // whatever it looks like, which lets "--seed -5" work without an '='.
        const std::string& value = inlineValue ? *inlineValue : args[++i];
        if (auto error = handler->second(o, value)) return OptionsError{*error};
    }
    // Done before the checks below, so that the tour is held to the same rules as --autoplay.
    // Those checks wait until after the loop so that the order of the options makes no difference.
    if (o.autoplayTour) o.autoplay = true;
    // Two built-in players would fight over the one finger.
    if (o.autoplay && o.autoplayChallenge)
        return OptionsError{"--autoplay and --autoplay-challenge cannot be combined"};
    // A replay's input is the recording's alone.
    if (!o.replay.empty() &&
        (o.autoplay || o.autoplayChallenge || !o.script.empty() || !o.record.empty() ||
         !o.sets.empty() || o.cohort || o.seed || o.clock || o.frames))
        return OptionsError{
            "--replay takes its input, seeds, clock and profile from the recording; it "
            "combines only with --headless, --resources, --dump, --screenshot and --verbose"};
    return o;
}

// The order here is the order in both outputs. An empty second field means the option takes no
// argument, and a row may name several options separated by ", ", which manPageOptions relies on
// to split them.
const std::vector<OptionHelp>& optionHelp() {
    static const std::vector<OptionHelp> table = {
        {"--headless", "", "no window, no audio device; frames run as fast as the CPU allows"},
        {"--frames", "N",
         "stop after N frames (headless default: when the script has run out, plus 1 frame)"},
        {"--frame-size", "WxH",
         "the device frame in pixels, 1 to 4096 a side (default 1080x1920; a window opens at "
         "432x768, scaled for a high-density display, unless this is given)"},
        {"--profile", "PATH",
         "the settings-store file (default: $XDG_DATA_HOME, else ~/.local/share, then "
         "varnello/profile.sqlite)"},
        {"--resources", "DIR",
         "the resource root (default: $VARNELLO_RESOURCES, else ../share/varnello beside the "
         "program, else the build's resources)"},
        {"--lang", "CODE", "the device language code, e.g. en, pt, zh (default: the locale)"},
        {"--seed", "N", "seed every random source with N instead of the clock"},
        {"--clock", "EPOCH",
         "the wall clock starts at EPOCH (seconds since 1970); headless, it advances by exactly "
         "1/fps s per frame (1/60 s per game tick)"},
        {"--tz", "ZONE", "the local time zone (default: the environment's)"},
        {"--fps", "N",
         "headless: frames of 1/N s (default 60); the game runs in fixed ticks of 1/60 s, "
         "floor(k * 60 / N) of them in the first k frames, so every N plays the same game"},
        {"--script", "FILE",
         "timed input, one \"<frame> <verb> [arguments]\" a line (\"-\": stdin)"},
        {"--dump", "FILE", "write the state as JSON at exit"},
        {"--screenshot", "FILE", "write a PNG of the last frame at exit"},
        {"--set", "KEY=VALUE",
         "write the integer VALUE under KEY into the profile before start-up (repeatable)"},
        {"--cohort", "N", "the analytics experiment group written as \"mixpanel_cohort\""},
        {"--autoplay", "",
         "a built-in player aims and plays runs back to back; headless, it prints a summary at "
         "exit and, without --frames, stops once its first run is over (with --autoplay-tour, "
         "the run after its tour)"},
        {"--autoplay-continue", "",
         "with --autoplay: take the continue offer (watch the video) instead of declining it"},
        {"--autoplay-tour", "",
         "--autoplay that also visits, between runs, the customize store, the daily rewards "
         "(cohort 5) and a challenge; one \"autoplay: visited NAME\" line per screen visited"},
        {"--autoplay-challenge", "N|all",
         "a built-in player plays challenge N (0 is the first) from the home screen, or every "
         "challenge in turn; one line per challenge and a summary; exit status 1 unless every "
         "challenge was won"},
        {"--autoplay-challenge-tries", "N",
         "games per challenge at most, retries after a loss (default 3)"},
        {"--record", "FILE",
         "write a recording of the session to FILE as it goes: what start-up read and every "
         "input at its game tick (docs/REPLAY.md); a window also keeps the last 20 sessions in "
         "\"runs\" beside the profile"},
        {"--replay", "FILE|last",
         "play a recording back (\"last\": the newest kept one) in a window at the game's pace, "
         "or with --headless as fast as it goes; exit 0 only when the end state matches the "
         "recorded one, else 1 naming the first tick whose digest differs"},
        {"--leaderboard", "NAME", "print the local leaderboard NAME (beside the profile) and exit"},
        {"--verbose", "", "also log what the game does (as VARNELLO_LOG=1 does), not only errors"},
        {"--help, --version", "", "print this help, or the version, and exit"},
    };
    return table;
}

namespace {

// `text` broken at spaces into lines of at most `width` characters.
std::vector<std::string> wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t space = text.find(' ', at);
        // npos as the length takes the rest of the text, which is the last word.
        std::string word = text.substr(at, space == std::string::npos ? space : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        // The 1 is the space that would join the word on. At width 10, "one two" (7) and "three"
        // (5) need 13, so "three" starts a new line. The test for an empty line keeps a word
        // longer than the width from pushing a blank line first; that word stands alone, uncut.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The loop stores a line only when the next word does not fit, so the last one is still
    // pending here. Empty text gives no lines at all.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// roff: a backslash is written \e, a hyphen in an option \-, and a line may not start with
// a dot or a quote.
std::string roff(const std::string& text, bool option) {
    std::string out;
    for (char c : text) {
        // Escaped one character at a time into a new string, so the backslashes added here are not
        // escaped again.
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && option)
            out += "\\-";
        else
            out += c;
    }
    // "\&" prints nothing but keeps the dot or quote from being first, where roff would read the
    // line as a request and drop it from the page. Only the start is checked, so `text` must hold
    // no line breaks.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace

// Lays the help out in two columns: names and argument up to column 24, then the text wrapped to
// the 68 characters left of 92. The verbs and exit statuses at the end are fixed text, to be kept
// in step by hand.
std::string usageText() {
    constexpr size_t kColumn = 24, kWidth = 92;
    std::string out = "usage: varnello [options]\n";
    for (const OptionHelp& h : optionHelp()) {
        std::string head = "  " + std::string(h.names);
        if (*h.argument) head += std::string(" ") + h.argument;
        std::vector<std::string> lines = wrap(h.text, kWidth - kColumn);
        // The 2 keeps at least two spaces before the text. "  --frames N" is 12 long and shares
        // its line; "  --autoplay-challenge-tries N" is 30, so it gets its own line and the text
        // starts below it.
        if (head.size() + 2 > kColumn && !lines.empty()) {
            out += head + "\n";
            head.clear();
        }
        for (const std::string& line : lines) {
            // Pads the names on the first line; on later lines `head` is empty and becomes 24
            // spaces, which indents the continuation.
            head.resize(kColumn, ' ');
            out += head + line + "\n";
            head.clear();
        }
    }
    // The raw string opens with a line break, which puts a blank line after the options.
    out += R"(
Script verbs: touch-begin X Y, touch-move X Y, touch-end X Y, tap X Y, background,
foreground, video-ready, video-complete, video-close, plugin-available on|off,
plugin-reward, plugin-dismiss, screenshot FILE, dump FILE, quit. X and Y are in design units.
Exit status: 0 normal end, 2 bad arguments or script, 1 any other failure.
)";
    return out;
}

// Writes one tagged paragraph per row: after .TP, roff takes the next line as the tag and what
// follows as its indented body. The tag must therefore stay on a single line.
std::string manPageOptions() {
    std::string out;
    for (const OptionHelp& h : optionHelp()) {
        out += ".TP\n";
        std::string names = h.names;
        std::string head;
        // Takes the names apart at ", " so that each is set in bold by itself and the comma stays
        // in the normal face: "--help, --version" becomes "\fB\-\-help\fR, \fB\-\-version\fR". A
        // row with a single name leaves through the break on the first pass.
        for (size_t at = 0; at <= names.size();) {
            size_t comma = names.find(", ", at);
            std::string name = names.substr(at, comma == std::string::npos ? comma : comma - at);
            head += (head.empty() ? "" : ", ") + std::string("\\fB") + roff(name, true) + "\\fR";
            if (comma == std::string::npos) break;
            // Steps over both the comma and the space, so the next name starts at its dash.
            at = comma + 2;
        }
        // The argument is set in italics, and its hyphens stay plain because it is not an option
        // name.
        if (*h.argument) head += std::string(" \\fI") + roff(h.argument, false) + "\\fR";
        out += head + "\n";
        // The text begins a line of its own, so roff's guard against a leading dot or quote
        // matters here; the tag line starts with "\fB" and needs none.
        out += roff(h.text, false) + "\n";
    }
    return out;
}

}  // namespace host
