#include "cli.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "console.h"
#include "headless.h"
#include "leaderboard.h"
#include "options.h"
#include "paths.h"
#include "script.h"
#include "session.h"
#include "shell/game_services.h"
#include "version.h"
#include "window.h"

namespace host {
namespace {

int usageError(const std::string& message) {
    std::fprintf(stderr, "varnello: %s (see varnello --help)\n", message.c_str());
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "varnello: %s\n", message.c_str());
    return 1;
}

std::optional<std::string> readScriptText(const std::string& source) {
    if (source == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

int printLeaderboard(const Options& o) {
    if (o.leaderboard != game_services::kTopScore && o.leaderboard != game_services::kTopChallenges) {
        return usageError("--leaderboard: \"" + o.leaderboard + "\" is no board; the boards are " +
                          game_services::kTopScore + " and " + game_services::kTopChallenges);
    }
    std::string path = leaderboardPathFor(profilePathFor(o));
    std::vector<LeaderboardEntry> entries;
    // Looking at a board never creates one.
    if (!path.empty() && std::filesystem::exists(path)) {
        entries = LocalLeaderboard(path).top(o.leaderboard, 10);
    }
    std::fputs(formatLeaderboard(o.leaderboard, entries).c_str(), stdout);
    return 0;
}

int run(const std::vector<std::string>& args) {
    auto parsed = parseOptions(args);
    if (auto* error = std::get_if<OptionsError>(&parsed)) return usageError(error->message);
    const Options& o = std::get<Options>(parsed);
    if (o.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("%s\n", versionText());
        return 0;
    }
    if (!o.leaderboard.empty()) return printLeaderboard(o);
    setUpConsole(o.verbose || verboseFromEnvironment());
    if (!o.resources.empty() && !std::filesystem::is_directory(o.resources))
        return usageError("--resources: \"" + o.resources + "\" is not a folder");

    std::vector<ScriptEvent> script;
    if (!o.script.empty()) {
        auto text = readScriptText(o.script);
        if (!text) return failure("cannot read the script " + o.script);
        auto result = parseScript(*text);
        if (auto* error = std::get_if<ScriptError>(&result)) {
            std::fprintf(stderr, "varnello: %s: line %d: %s\n", o.script.c_str(), error->line,
                         error->message.c_str());
            return 2;
        }
        script = std::move(std::get<std::vector<ScriptEvent>>(result));
    }
    return o.headless ? runHeadless(o, std::move(script)) : runWindow(o, std::move(script));
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args) {
    try {
        return run(args);
    } catch (const std::exception& e) {
        return failure(std::string("failed: ") + e.what());
    }
}

}  // namespace host
