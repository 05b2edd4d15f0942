// The soak run: 30 simulated minutes of autoplay, headless, drawing nothing. It reports
// the frame cost of the last minute against the first at equal ball counts (a run
// restarts from four balls, so the two minutes are compared ball count by ball count),
// the growth of resident memory, and the time from launch to the end of the first frame.
// Minutes of wall time: registered only when VARNELLO_LONG_RUN is set, e.g.
//   VARNELLO_LONG_RUN=108000 varnello-bench --benchmark_filter=BM_LongRun
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include "app/desktop/autoplay.h"
#include "app/desktop/session.h"
#include "endless/phy_game_layer.h"
#include "platform/layer.h"
#include "platform/render.h"
#include "shell/app.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kMinute = 3600;  // frames at 60 fps

double residentMb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
}

struct CostByBalls {
    std::map<int, std::pair<double, int>> sum;  // balls -> (seconds, frames)
    void add(int balls, double s) {
        auto& e = sum[balls];
        e.first += s;
        ++e.second;
    }
};

int ballsInPlay(eng::Engine& engine) {
    auto scene = engine.director().runningScene();
    auto* layer = scene ? dynamic_cast<PhyGameLayer*>(scene->childByTag(1).get()) : nullptr;
    return layer && layer->game_started && !layer->game_over ? static_cast<int>(layer->balls.size())
                                                             : -1;
}

void BM_LongRun(benchmark::State& state, int64_t frames) {
    for (auto _ : state) {
        const auto launched = Clock::now();
        host::Options o;
        o.headless = true;
        o.profile = ":memory:";
        o.seed = 9;
        o.clock = 1798761600;
        host::Session s;
        std::string error;
        if (!host::createSession(o, true, 1080, 1920, host::ProviderMode::Scripted, s, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        eng::Engine& engine = *s.engine;
        engine.setRenderContext(eng::RenderContext::createHeadless(1080, 1920));
        host::launchGame(o, s);
        host::Autoplay player(9, false, true);
        CostByBalls first, last;
        double launchMs = 0, rssStart = 0, rssMid = 0;
        for (int64_t f = 0; f < frames; ++f) {
            player.beforeFrame(engine);
            const auto t0 = Clock::now();
            engine.frame(1.0f / 60, false);
            const double cost = std::chrono::duration<double>(Clock::now() - t0).count();
            if (engine.clock().isFixed()) engine.clock().advance(1.0 / 60);
            if (f == 0)
                launchMs = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
            if (f == kMinute) rssStart = residentMb();
            if (f == frames / 2) rssMid = residentMb();
            // Resident memory every five minutes, to tell a fill-up from a steady leak.
            if (f % (5 * kMinute) == 0 && f > 0)
                state.counters["rss_mb_at_" + std::to_string(f / kMinute) + "min"] = residentMb();
            int balls = ballsInPlay(engine);
            if (balls < 0) continue;
            if (f < kMinute) first.add(balls, cost);
            if (f >= frames - kMinute) last.add(balls, cost);
        }
        // Equal ball counts: the frames of each count seen in both minutes, each minute's
        // mean weighted by the smaller of the two frame numbers.
        double a = 0, b = 0, weight = 0;
        for (const auto& [balls, e] : first.sum) {
            auto it = last.sum.find(balls);
            if (it == last.sum.end()) continue;
            double w = std::min(e.second, it->second.second);
            a += e.first / e.second * w;
            b += it->second.first / it->second.second * w;
            weight += w;
        }
        const auto stats = player.stats();
        state.counters["launch_ms"] = launchMs;
        state.counters["first_min_us"] = weight ? a / weight * 1e6 : 0;
        state.counters["last_min_us"] = weight ? b / weight * 1e6 : 0;
        state.counters["ratio"] = a > 0 ? b / a : 0;
        state.counters["matched_frames"] = weight;
        // Growth over the whole run and over its second half: steady growth is a leak or
        // an ever-growing log, a step early on is caches filling.
        state.counters["rss_growth_mb"] = residentMb() - rssStart;
        state.counters["rss_growth_2nd_half_mb"] = residentMb() - rssMid;
        state.counters["runs"] = stats.runs;
        shell::quit(engine);
    }
}

const bool registered = [] {
    const char* frames = std::getenv("VARNELLO_LONG_RUN");
    if (!frames) return false;
    int64_t n = std::atoll(frames);
    if (n < 2 * kMinute) n = 2 * kMinute;
    benchmark::RegisterBenchmark("BM_LongRun", BM_LongRun, n)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
