// Whole frames of a running endless game. The state is reached by playing: the profile
// asks for N starting balls, the built-in player starts the run and aims, and the board
// descends until about eight rows are live. The timed loop keeps the player playing, so
// what is measured is the frame a player's device runs (physics sub-steps, scheduler,
// actions, contact rules), with drawing apart in BM_DrawFrame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/desktop/autoplay.h"
#include "bench/collect.h"
#include "app/desktop/session.h"
#include "endless/phy_game_layer.h"
#include "platform/layer.h"
#include "platform/render.h"
#include "shell/app.h"

namespace {

// Frames played before measuring: the run starts at once, and three descents of the board
// (2.85 s each) bring the first five rows to about eight.
constexpr int kWarmUpFrames = 560;

struct PlayedGame {
    host::Session session;
    host::Options options;
    std::unique_ptr<host::Autoplay> player;
    int64_t frame = 0;

    explicit PlayedGame(int balls) {
        options.headless = true;
        options.profile = ":memory:";
        options.seed = 5;
        options.clock = 1798761600;
        options.sets = {{"balls", balls}};
        std::string error;
        if (!host::createSession(options, true, 1080, 1920, host::ProviderMode::Scripted,
                                 session, error))
            throw std::runtime_error(error);
        engine().setRenderContext(eng::RenderContext::createHeadless(1080, 1920));
        host::launchGame(options, session);
        player = std::make_unique<host::Autoplay>(5, false, true);
        for (int i = 0; i < kWarmUpFrames; ++i) step(false);
    }
    ~PlayedGame() { shell::quit(engine()); }
    eng::Engine& engine() { return *session.engine; }
    void step(bool draw) {
        player->beforeFrame(engine());
        engine().frame(1.0f / 60, draw);
        if (engine().clock().isFixed()) engine().clock().advance(1.0 / 60);
        ++frame;
    }
    PhyGameLayer* layer() {
        auto scene = engine().director().runningScene();
        if (!scene) return nullptr;
        return dynamic_cast<PhyGameLayer*>(scene->childByTag(1).get());
    }
    // Live blocks on the board and the rows they span.
    void report(benchmark::State& state) {
        PhyGameLayer* l = layer();
        if (!l) {
            state.SkipWithError("the game layer is gone");
            return;
        }
        int live = 0, low = 1 << 30, high = -(1 << 30);
        for (const auto& b : l->blocks) {
            if (b.kind == play::kKindGone) continue;
            ++live;
            low = std::min(low, b.row);
            high = std::max(high, b.row);
        }
        state.counters["balls"] = static_cast<double>(l->balls.size());
        state.counters["blocks"] = live;
        state.counters["rows"] = live ? high - low + 1 : 0;
        state.counters["running"] = l->run_state() == RunState::Playing;
    }
};

void BM_EndlessFrame(benchmark::State& state) {
    PlayedGame game(static_cast<int>(state.range(0)));
    {
        bench::CollectedScope collect;
        for (auto _ : state) game.step(false);
    }
    game.report(state);
}
// A fixed number of frames keeps every repetition inside the same stretch of the run.
BENCHMARK(BM_EndlessFrame)->Arg(200)->Arg(1000)->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_DrawFrame(benchmark::State& state) {
    PlayedGame game(static_cast<int>(state.range(0)));
    // The most batches any frame drew: effects come and go, so the last frame alone says
    // little.
    int batches = 0;
    double total = 0;
    for (auto _ : state) {
        game.engine().drawScene();
        state.PauseTiming();
        if (auto* target = game.engine().renderContext()) {
            batches = std::max(batches, target->batchesThisFrame());
            total += target->batchesThisFrame();
        }
        game.step(false);
        state.ResumeTiming();
    }
    state.counters["batches"] = batches;
    state.counters["batches_mean"] = total / std::max<int64_t>(1, state.iterations());
    game.report(state);
}
BENCHMARK(BM_DrawFrame)->Arg(200)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
