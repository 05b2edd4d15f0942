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
};

using ScriptResult = std::variant<std::vector<ScriptEvent>, ScriptError>;

// Events in script order (frames never decrease), or the first malformed line.
ScriptResult parseScript(std::string_view text);

// "touch-begin", "tap", ... as written in a script.
const char* verbName(Verb verb);

}  // namespace host
