// The automation script parser: any text gives either events in non-decreasing frame
// order with lines inside the text, or one error naming a line of the text.
#include "app/desktop/script.h"

#include <string_view>
#include <variant>

#include "fuzz/fuzz_target.h"

VARNELLO_FUZZ_TARGET(script) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    host::ScriptResult result = host::parseScript(text);
    if (auto* error = std::get_if<host::ScriptError>(&result)) {
        fuzz::require(error->line >= 1 && static_cast<size_t>(error->line) <= lines);
        fuzz::require(!error->message.empty());
        return 0;
    }
    int64_t frame = 0;
    for (const host::ScriptEvent& ev : std::get<std::vector<host::ScriptEvent>>(result)) {
        fuzz::require(ev.frame >= frame);
        fuzz::require(ev.line >= 1 && static_cast<size_t>(ev.line) <= lines);
        fuzz::require(host::verbName(ev.verb) != nullptr);
        frame = ev.frame;
    }
    return 0;
}
