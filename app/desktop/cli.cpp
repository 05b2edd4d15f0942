#include "cli.h"

#include <csignal>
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
#include "replay.h"
#include "script.h"
#include "session.h"
#include "shell/game_services.h"
#include "signals.h"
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

// The script's text; nullopt with `error` set when it cannot be read (exit 1) or is too
// large to be a script (exit 2, `tooLarge`). Reading stops past the cap, so a device that
// never ends (/dev/zero) cannot fill the memory.
std::optional<std::string> readScriptText(const std::string& source, std::string& error,
                                          bool& tooLarge) {
    tooLarge = false;
    std::error_code ec;
    if (source != "-" && std::filesystem::is_directory(source, ec)) {
        error = "cannot read the script " + source + ": it is a directory";
        return std::nullopt;
    }
    FILE* in = source == "-" ? stdin : std::fopen(source.c_str(), "rb");
    if (!in) {
        error = "cannot read the script " + source;
        return std::nullopt;
    }
    std::string text;
    char buf[65536];
    size_t n = 0;
    while (text.size() <= kMaxScriptBytes && (n = std::fread(buf, 1, sizeof buf, in)) > 0)
        text.append(buf, n);
    bool failed = std::ferror(in) != 0;
    if (in != stdin) std::fclose(in);
    if (text.size() > kMaxScriptBytes) {
        tooLarge = true;
        error = source + ": larger than " + std::to_string(kMaxScriptBytes >> 20) +
                " MiB, too large for a script";
        return std::nullopt;
    }
    if (failed) {
        error = "cannot read the script " + source;
        return std::nullopt;
    }
    return text;
}

int printLeaderboard(const Options& o) {
    using game_services::kTopChallenges, game_services::kTopScore;
    if (o.leaderboard != kTopScore && o.leaderboard != kTopChallenges) {
        return usageError("--leaderboard: \"" + printable(o.leaderboard, 100) +
                          "\" is no board; the boards are " + kTopScore + " and " + kTopChallenges);
    }
    std::string path = leaderboardPathFor(profilePathFor(o));
    std::vector<LeaderboardEntry> entries;
    // Looking at a board never creates one.
    if (!path.empty() && std::filesystem::exists(path)) {
        entries = LocalLeaderboard(path, true).top(o.leaderboard, 10);
    }
    std::fputs(formatLeaderboard(o.leaderboard, entries).c_str(), stdout);
    return 0;
}

int run(const std::vector<std::string>& args) {
    auto parsed = parseOptions(args);
    if (auto* error = std::get_if<OptionsError>(&parsed))
        return usageError(printable(error->message, 400));
    const Options& o = std::get<Options>(parsed);
    if (o.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("%s\n", versionText());
        return 0;
    }
    if (!o.leaderboard.empty()) return printLeaderboard(o);
    setUpConsole(o.verbose || verboseFromEnvironment());
    if (!o.resources.empty() && !std::filesystem::is_directory(o.resources))
        return usageError("--resources: \"" + printable(o.resources, 400) + "\" is not a folder");

    // Renaming or opening a folder as the profile would take the whole folder with it; a
    // pipe would hang the game, a device would get SQLite's journal beside it. The path is
    // followed through links: what it names must be a regular file, or nothing yet.
    if (std::string profile = profilePathFor(o); profile != ":memory:") {
        std::error_code ec;
        auto kind = std::filesystem::status(profile, ec).type();
        if (kind == std::filesystem::file_type::directory)
            return failAtStart(o, "the profile " + profile + " is a directory, not a file");
        if (!ec && kind != std::filesystem::file_type::regular &&
            kind != std::filesystem::file_type::not_found)
            return failAtStart(o, "the profile " + profile + " is not a regular file");
    }

    if (!o.replay.empty()) return o.headless ? runReplay(o) : runWindowReplay(o);

    std::vector<ScriptEvent> script;
    if (!o.script.empty()) {
        std::string readError;
        bool tooLarge = false;
        auto text = readScriptText(o.script, readError, tooLarge);
        if (!text && tooLarge) {
            std::fprintf(stderr, "varnello: %s\n", readError.c_str());
            return 2;
        }
        if (!text) return failure(readError);
        auto result = parseScript(*text);
        if (auto* error = std::get_if<ScriptError>(&result)) {
            std::fprintf(stderr, "varnello: %s: line %d: %s: %s\n", printable(o.script).c_str(),
                         error->line, error->message.c_str(), error->text.c_str());
            return 2;
        }
        script = std::move(std::get<std::vector<ScriptEvent>>(result));
    }
    return o.headless ? runHeadless(o, std::move(script)) : runWindow(o, std::move(script));
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args) {
    // Past a file-size limit (ulimit -f) the kernel would kill the game; ignored, the
    // write fails with EFBIG and the profile treats it as a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    catchQuitSignals();
    try {
        return run(args);
    } catch (const std::exception& e) {
        return failure(std::string("failed: ") + e.what());
    }
}

}  // namespace host
