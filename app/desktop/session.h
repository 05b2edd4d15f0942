// One run of the game on the desktop: the engine made from the command line, the
// simulated providers installed in it, the profile presets written, and the game launched.
// Shared by the headless runner and the window.
#pragma once

#include <memory>
#include <string>

#include "game_services.h"
#include "options.h"
#include "platform/engine.h"
#include "video_providers.h"

namespace host {

class Recorder;

struct Session {
    std::unique_ptr<eng::Engine> engine;
    // Owned by the engine.
    SimulatedVideoHost* videoHost = nullptr;
    SimulatedAdPlugin* adPlugin = nullptr;
    LocalGameServices* gameServices = nullptr;
    bool windowed = false;  // drawing into a window rather than a headless surface
    // The session's recording, when one is kept (replay.h).
    std::shared_ptr<Recorder> recorder;
};

// The engine settings the options ask for, with a frame of w x h pixels.
eng::EngineConfig engineConfigFor(const Options& o, bool headless, int w, int h);

// The profile file the options name, or the per-user default.
std::string profilePathFor(const Options& o);

// Builds the engine and installs the providers; then writes every --set into the profile
// and flushes. False with `error` set when any of it fails. Call launchGame() next (a
// render context may be installed in between).
bool createSession(const Options& o, bool headless, int w, int h, ProviderMode mode,
                   Session& session, std::string& error);

// The game's launch steps, with the --cohort hook.
void launchGame(const Options& o, Session& session);

// One tick's worth of work of the simulated providers (window mode): dt is game time.
// Nothing they do is recorded: it follows from the ticks and replays by itself.
void tickProviders(Session& session, float dt);

}  // namespace host
