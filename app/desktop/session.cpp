/*
 * Turns the command line into a running game. createSession() checks the resources and the
 * profile's folder, builds the engine, hands it the simulated providers and writes the --set
 * values; launchGame() then starts the game on that engine, and tickProviders() moves the
 * providers on between its ticks. Session keeps plain pointers to providers the engine owns, so
 * they are good only while that engine lives.
 */
#include "session.h"

#include <filesystem>
#include <system_error>

#include "paths.h"
#include "replay.h"
#include "shell/app.h"

namespace host {

std::string profilePathFor(const Options& o) {
    return o.profile.empty() ? defaultProfilePath() : o.profile;
}

eng::EngineConfig engineConfigFor(const Options& o, bool headless, int w, int h) {
    eng::EngineConfig c;
    c.headless = headless;
    c.frameWidth = w;
    c.frameHeight = h;
    // The default may come back empty too when no folder is found; createSession() tests for that
    // before it builds an engine.
    c.resourceDir = o.resources.empty() ? defaultResourceDir() : o.resources;
    c.profilePath = profilePathFor(o);
    c.language = o.lang;
    c.seed = o.seed;
    c.clock = o.clock;
    c.timeZone = o.tz;
    c.uniformSeed = o.uniformSeed;
    return c;
}

bool createSession(const Options& o, bool headless, int w, int h, ProviderMode mode,
                   Session& session, std::string& error) {
    eng::EngineConfig config = engineConfigFor(o, headless, w, h);
    if (config.resourceDir.empty()) {
        error = "cannot find the game's resources beside " + programDirectory() +
                " (looked for ../share/varnello); name them with --resources DIR";
        return false;
    }
    // With an error_code a path that is missing or cannot be read counts as "not a folder" and
    // gives a message, where the other overload would throw.
    if (std::error_code ec; !std::filesystem::is_directory(config.resourceDir, ec)) {
        error = "the resources " + config.resourceDir + " are not a folder";
        return false;
    }
    // A folder with none of the game's files (a stray VARNELLO_RESOURCES) is a mistake
    // worth stopping for; one with some files broken or missing still plays.
    {
        std::error_code ec;
        std::filesystem::path dir(config.resourceDir);
        if (!std::filesystem::exists(dir / "char.plist", ec) &&
            !std::filesystem::exists(dir / "lang_en.json", ec)) {
            error = "the folder " + config.resourceDir +
                    " holds none of the game's resources (no char.plist, no lang_en.json)";
            return false;
        }
    }
    eng::logDebug("resources: %s", config.resourceDir.c_str());
    // An in-memory profile has no file, hence no parent folder to make.
    if (config.profilePath != ":memory:" && !ensureParentDirectory(config.profilePath, error)) {
        return false;
    }
    session.engine = std::make_unique<eng::Engine>(config);
    // The store comes with the engine, so a profile in use shows only now. On this return
    // session.engine is set while the provider pointers are still null.
    if (session.engine->store().heldByAnotherProcess()) {
        error = "the game is already running with the profile " + config.profilePath;
        return false;
    }
    session.windowed = !headless;
    eng::Engine& engine = *session.engine;

    auto video = std::make_unique<SimulatedVideoHost>(engine, mode);
    auto plugin = std::make_unique<SimulatedAdPlugin>(engine, mode);
    auto services =
        std::make_unique<LocalGameServices>(engine, leaderboardPathFor(config.profilePath));
    // Taken before the moves below, which leave the three unique_ptrs empty.
    session.videoHost = video.get();
    session.adPlugin = plugin.get();
    session.gameServices = services.get();
    engine.setVideoHost(std::move(video));
    engine.setAdPlugin(std::move(plugin));
    engine.setGameServices(std::move(services));
    // A desktop player has no phone store: rating the game opens its own page, when the
    // build names one.
    engine.device().setStorePageLink(VARNELLO_PROJECT_URL);

    if (o.sets.empty()) return true;
    for (const auto& [key, value] : o.sets) engine.store().setInt(key, value);
    // Flushed here so that an unwritable profile stops the run before the game launches.
    if (!engine.store().flush()) {
        error = "cannot write --set values into the profile " + config.profilePath;
        return false;
    }
    return true;
}

void launchGame(const Options& o, Session& session) {
    shell::HostHooks hooks;
    if (o.cohort) {
        int cohort = *o.cohort;
        // Captured by value: the local is gone by the time launch() gets the hook.
        hooks.afterCohortReset = [cohort](eng::Engine& engine) {
            engine.store().setInt("mixpanel_cohort", cohort);
            engine.store().flush();
        };
    }
    shell::launch(*session.engine, std::move(hooks));
}

void tickProviders(Session& session, float dt) {
    // A plugin video that ends in tick() goes through notifyReward() and notifyDismiss(), which
    // tell inputObserver just as a script's verbs do. Unless the recorder is quiet, a replay would
    // get them twice: from the recording and from its own ticks.
    if (session.recorder) session.recorder->setQuiet(true);
    session.videoHost->tick(dt);
    session.adPlugin->tick(dt);
    if (session.recorder) session.recorder->setQuiet(false);
}

}  // namespace host
