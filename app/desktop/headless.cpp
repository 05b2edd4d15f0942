#include "headless.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "challenge_run.h"
#include "exit_outputs.h"
#include "platform/render.h"
#include "platform/tick_pacer.h"
#include "players/autoplay.h"
#include "players/challenge_autoplay.h"
#include "replay.h"
#include "script_player.h"
#include "session.h"
#include "shell/app.h"
#include "signals.h"

namespace host {
namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "varnello: %s\n", message.c_str());
    return 1;
}

// Without --frames a run ends one frame after the script's last event. The built-in
// players, without --frames, run until they are done (autoplayDone) and the script has run
// out.
int64_t frameCount(const Options& o, const ScriptPlayer& player) {
    if (!o.frames && (o.autoplayChallenge || o.autoplay)) return INT64_MAX;
    return o.frames ? *o.frames : player.lastFrame() + 2;
}

// The endless player is done when its first run is over; with the tour, when the run after
// its first tour of the other screens is over.
bool autoplayDone(const Options& o, const Autoplay& autoplay) {
    return autoplay.stats().runs >= (o.autoplayTour ? 2 : 1);
}

}  // namespace

int runHeadless(const Options& given, std::vector<ScriptEvent> script) {
    Options o = given;
    if (!o.record.empty()) prepareRecording(o);
    Session s;
    std::string error;
    if (!createSession(o, true, o.frameWidth, o.frameHeight, ProviderMode::Scripted, s, error)) {
        return fail(error);
    }
    if (!o.record.empty() && !attachRecorder(o, s, ProviderMode::Scripted, o.record, error))
        return fail(error);
    eng::Engine& engine = *s.engine;
    auto target = eng::RenderContext::createHeadless(o.frameWidth, o.frameHeight);
    if (!target) return fail("cannot create the headless renderer");
    engine.setRenderContext(std::move(target));
    launchGame(o, s);
    Recorder* recorder = s.recorder.get();
    if (recorder) recorder->afterLaunch();

    ScriptPlayer player(std::move(script));
    const int64_t frames = frameCount(o, player);
    int64_t last = 0;
    std::optional<Autoplay> autoplay;
    if (o.autoplay)
        autoplay.emplace(o.seed ? static_cast<uint64_t>(*o.seed) : 1u, o.autoplayContinue, true,
                         o.autoplayTour);
    std::unique_ptr<ChallengeAutoplayRun> challenges = makeChallengeRun(engine, o, error);
    if (!error.empty()) {
        std::fprintf(stderr, "varnello: %s\n", error.c_str());
        shell::quit(engine);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    for (int64_t f = 0; f < frames; ++f) {
        // The frame's input first, then the ticks that fall due in it (frames of 1/fps s,
        // ticks of 1/60 s, counted in integers). The fixed clock moves with the ticks, also
        // while the game is away and its ticks run nothing.
        FrameRequests req = player.deliver(f, engine, s.adPlugin);
        for (int t = eng::ticksInFrame(f, o.fps); t > 0; --t) {
            if (recorder) recorder->beforeTick();
            if (autoplay) autoplay->beforeTick(engine);
            if (challenges) challenges->beforeTick(engine);
            engine.tick();
            if (engine.clock().isFixed()) engine.clock().advance(1.0 / 60);
            if (recorder) recorder->afterTick();
        }
        // Drawn apart from the ticks so that a frame in the background, which runs
        // nothing, still shows what the screen last showed.
        if (!req.screenshots.empty()) engine.drawScene();
        engine.director().countFrame();
        last = f;
        if (!writeFrameOutputs(s, static_cast<long>(f), req.screenshots, req.dumps, error)) {
            break;
        }
        if (req.quit || quitSignal()) break;
        if (challenges && challenges->finished() && !o.frames) break;
        if (autoplay && !challenges && !o.frames && f > player.lastFrame() &&
            autoplayDone(o, *autoplay))
            break;
    }
    if (autoplay) {
        double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        printAutoplaySummary(autoplay->stats(), last + 1, secs);
    }
    if (recorder) recorder->finish();
    if (error.empty()) writeExitOutputs(o, s, static_cast<long>(last), error);
    shell::quit(engine);
    if (!error.empty()) return fail(error);
    // Progress that never reached the file is a failure, even of a run that played well.
    if (engine.store().savedNothing())
        return fail("nothing could be saved to the profile " + engine.store().path() + " (" +
                    eng::saveProblemText(engine.store().saveProblem()) + ")");
    return statusAfterSignal(challenges ? finishChallengeRun(*challenges) : 0);
}

}  // namespace host
