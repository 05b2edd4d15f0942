// The timed input script of a headless (or scripted window) run: one event a line,
// "<frame> <verb> [arguments]". Parsing is a pure function from text to events, so tests
// and fuzzers can feed it anything; the runner turns the events into engine calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host {

enum class Verb {
    TouchBegin,
    TouchMove,
    TouchEnd,
    Tap,  // touch-begin at this frame, touch-end at the next
    Background,
    Foreground,
    VideoReady,
    VideoComplete,
    VideoClose,
    PluginAvailable,
    PluginReward,
    PluginDismiss,
    Screenshot,
    Dump,
    Quit,
};

struct ScriptEvent {
    int64_t frame = 0;
    Verb verb = Verb::Quit;
    float x = 0, y = 0;  // touches and taps, in design units
    bool on = false;     // plugin-available
    std::string file;    // screenshot, dump
    int line = 0;        // 1-based line of the script it came from
};

struct ScriptError {
    int line = 0;  // 1-based
    std::string message;
    std::string text;  // the line as written, control bytes escaped, cut near 80 characters
};

// A script holds at most kMaxScriptBytes (the reader stops there) and lines of at most
// kMaxLineBytes; a leading UTF-8 byte-order mark is skipped.
inline constexpr size_t kMaxScriptBytes = 16u << 20;
inline constexpr size_t kMaxLineBytes = 4096;

// Text fit for one line of an error message: control bytes as \xNN, at most about
// `limit` characters (a cut text ends in "...").
std::string printable(std::string_view text, size_t limit = 80);

using ScriptResult = std::variant<std::vector<ScriptEvent>, ScriptError>;

// Events in script order (frames never decrease), or the first malformed line.
ScriptResult parseScript(std::string_view text);

// "touch-begin", "tap", ... as written in a script.
const char* verbName(Verb verb);

}  // namespace host
