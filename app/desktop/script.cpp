/*
 * Turns the text of an input script into a list of events, or into one error for the first bad
 * line. parseScript() cuts the text into lines and each line into frame, verb and the rest;
 * parseArguments() then checks the rest according to the verb and fills in the event. The pieces
 * are views into the caller's text, copied only when a file name goes into an event or a message
 * is built. Accepted events stay in file order, with frames that never decrease.
 */
#include "script.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace host {
namespace {

// Far beyond any real run (about six months at 60 fps), and small enough that "frame + 1"
// for a tap's lift can never overflow.
constexpr int64_t kMaxFrame = 1'000'000'000;

struct VerbInfo {
    const char* name;
    Verb verb;
};

// Read both ways, by findVerb() and verbName(). A Verb without a row cannot be written in a script
// and prints as "?".
constexpr VerbInfo kVerbs[] = {
    {"touch-begin", Verb::TouchBegin},
    {"touch-move", Verb::TouchMove},
    {"touch-end", Verb::TouchEnd},
    {"tap", Verb::Tap},
    {"background", Verb::Background},
    {"foreground", Verb::Foreground},
    {"video-ready", Verb::VideoReady},
    {"video-complete", Verb::VideoComplete},
    {"video-close", Verb::VideoClose},
    {"plugin-available", Verb::PluginAvailable},
    {"plugin-reward", Verb::PluginReward},
    {"plugin-dismiss", Verb::PluginDismiss},
    {"screenshot", Verb::Screenshot},
    {"dump", Verb::Dump},
    {"quit", Verb::Quit},
};

// Carriage return is included so that CRLF lines lose it when trimmed; newline is not needed, as
// lines are already split at it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Splits off the first whitespace-separated word; `rest` keeps what follows, trimmed.
std::string_view nextWord(std::string_view& rest) {
    rest = trim(rest);
    size_t end = 0;
    while (end < rest.size() && !isSpace(rest[end])) ++end;
    std::string_view word = rest.substr(0, end);
    rest = trim(rest.substr(end));
    return word;
}

std::optional<int64_t> parseFrame(std::string_view s) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole word must be used up, so "12x" fails, as do an empty word and a value too big for
    // int64_t.
    if (ec != std::errc() || end != s.data() + s.size() || v < 0 || v > kMaxFrame) {
        return std::nullopt;
    }
    return v;
}

std::optional<float> parseCoordinate(std::string_view s) {
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also reads "inf" and "nan", hence the finite check; "-5" and "1e3" pass.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<Verb> findVerb(std::string_view name) {
    for (const VerbInfo& info : kVerbs) {
        if (name == info.name) return info.verb;
    }
    return std::nullopt;
}

bool takesPoint(Verb v) {
    return v == Verb::TouchBegin || v == Verb::TouchMove || v == Verb::TouchEnd || v == Verb::Tap;
}

// Reads the verb's arguments from `args` into `ev`; an error message when they are wrong.
std::optional<std::string> parseArguments(std::string_view args, ScriptEvent& ev) {
    const std::string verb = verbName(ev.verb);
    if (takesPoint(ev.verb)) {
        // The declarators run left to right, so X is taken before Y. A missing number leaves an
        // empty word, which fails to parse, and a third word stays in args and is refused.
        std::string_view xs = nextWord(args), ys = nextWord(args);
        auto x = parseCoordinate(xs), y = parseCoordinate(ys);
        if (!x || !y || !args.empty()) return verb + " needs two numbers X Y";
        ev.x = *x;
        ev.y = *y;
        return std::nullopt;
    }
    if (ev.verb == Verb::PluginAvailable) {
        std::string_view word = nextWord(args);
        if ((word != "on" && word != "off") || !args.empty()) return verb + " needs on or off";
        ev.on = word == "on";
        return std::nullopt;
    }
    if (ev.verb == Verb::Screenshot || ev.verb == Verb::Dump) {
        // The rest of the line, so that a file name may hold spaces.
        if (args.empty()) return verb + " needs a FILE";
        ev.file = std::string(args);
        return std::nullopt;
    }
    if (!args.empty()) return verb + " takes no arguments";
    return std::nullopt;
}

}  // namespace

std::string printable(std::string_view text, size_t limit) {
    std::string out;
    for (char c : text) {
        // The limit counts output bytes and is tested before each character, so an escape begun at
        // 39 of 40 ends at 43 before the dots are added. Text that fits exactly gets no dots.
        if (out.size() >= limit) return out + "...";
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; as
        // unsigned values they go out unchanged, so UTF-8 stays readable.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

const char* verbName(Verb verb) {
    for (const VerbInfo& info : kVerbs) {
        if (info.verb == verb) return info.name;
    }
    return "?";
}

ScriptResult parseScript(std::string_view text) {
    std::vector<ScriptEvent> events;
    int lineNo = 0;
    int64_t lastFrame = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        std::string_view line = trim(raw);
        // A final newline leaves text empty and ends the loop, so it adds no extra line.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        // Tested on the untrimmed line and before comments are skipped, so an overlong comment is
        // an error too.
        if (raw.size() > kMaxLineBytes) {
            return ScriptError{lineNo, "longer than " + std::to_string(kMaxLineBytes) + " bytes",
                               printable(line)};
        }
        if (line.empty() || line.front() == '#') continue;
        auto fail = [&](std::string message) {
            return ScriptError{lineNo, std::move(message), printable(line)};
        };

        std::string_view rest = line;
        std::string_view frameWord = nextWord(rest);
        std::string_view verbWord = nextWord(rest);
        auto frame = parseFrame(frameWord);
        if (!frame) {
            return fail("\"" + printable(frameWord, 40) +
                        "\" is not a frame number (0 to 1000000000)");
        }
        // Equal frames are allowed, so several events can share one.
        if (*frame < lastFrame) {
            return fail("frame " + std::to_string(*frame) + " comes after frame " +
                        std::to_string(lastFrame) + " (frames must not decrease)");
        }
        auto verb = findVerb(verbWord);
        if (!verb) {
            return fail(verbWord.empty() ? std::string("missing verb")
                                         : "unknown verb \"" + printable(verbWord, 40) + "\"");
        }
        ScriptEvent ev;
        ev.frame = *frame;
        ev.verb = *verb;
        ev.line = lineNo;
        if (auto error = parseArguments(rest, ev)) return fail(*error);
        lastFrame = *frame;
        events.push_back(std::move(ev));
    }
    return events;
}

}  // namespace host
