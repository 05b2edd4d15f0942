// The soak run: 30 simulated minutes of autoplay, headless, drawing nothing. It reports
// the frame cost of the last minute against the first at equal ball counts (a run
// restarts from four balls, so the two minutes are compared ball count by ball count),
// the growth of resident memory, and the time from launch to the end of the first frame.
// Minutes of wall time: registered only when VARNELLO_LONG_RUN is set, e.g.
//   VARNELLO_LONG_RUN=108000 varnello-bench --benchmark_filter=BM_LongRun
#include <benchmark/benchmark.h>
#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "app/desktop/session.h"
#include "bench/ball_top_up.h"
#include "bench/collect.h"
#include "endless/phy_game_layer.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "players/autoplay.h"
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

// Bytes the allocator has handed out and not had back: growth here is ours, growth of
// resident memory alone may be the allocator keeping freed pages.
// Large blocks (pictures, the glyph atlas) are mapped apart from the heap and count too.
double heapInUseMb() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024 * 1024);
}

// Per-frame costs grouped by ball count. A frame's cost is the CPU time of this thread,
// so the time the scheduler gives other processes on a busy machine does not count, and
// each ball count is summed up by its median, so a few disturbed frames (a page fault, a
// cache flushed by a neighbour) do not move the figure.
struct CostByBalls {
    std::map<int, std::vector<double>> frames;  // balls -> seconds of each frame
    void add(int balls, double s) { frames[balls].push_back(s); }
    static double median(std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
};

// Equal ball counts: the counts seen in both minutes, each count's median weighted by the
// smaller of its two frame numbers. Returns {first, last, matched frames}.
struct Comparison {
    double first = 0, last = 0, weight = 0;
};
Comparison compare(const CostByBalls& first, const CostByBalls& last) {
    Comparison c;
    for (const auto& [balls, a] : first.frames) {
        auto it = last.frames.find(balls);
        if (it == last.frames.end()) continue;
        double w = static_cast<double>(std::min(a.size(), it->second.size()));
        c.first += CostByBalls::median(a) * w;
        c.last += CostByBalls::median(it->second) * w;
        c.weight += w;
    }
    if (c.weight > 0) {
        c.first /= c.weight;
        c.last /= c.weight;
    }
    return c;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int ballsInPlay(eng::Engine& engine) {
    auto scene = engine.director().runningScene();
    auto* layer = scene ? dynamic_cast<PhyGameLayer*>(scene->childByTag(1).get()) : nullptr;
    return layer && layer->run_state() == RunState::Playing
               ? static_cast<int>(layer->board().balls().size())
               : -1;
}

// How crowded the balls are: the mean, over balls, of the balls in the same 12-unit cell
// (the physics index's cell). Chipmunk's own hash walks a cell's whole list for each shape
// it files there, so its cost per ball follows this figure; ours does not.
double ballCrowd(eng::Engine& engine) {
    auto scene = engine.director().runningScene();
    auto* layer = scene ? dynamic_cast<PhyGameLayer*>(scene->childByTag(1).get()) : nullptr;
    if (!layer || layer->board().balls().empty()) return 0;
    std::map<std::pair<int, int>, int> cells;
    for (const auto& b : layer->board().balls()) {
        if (!b.sprite) continue;
        eng::Vec2 p = b.sprite->nodeToWorldTransform().apply({0, 0});
        ++cells[{static_cast<int>(std::floor(p.x / 12)), static_cast<int>(std::floor(p.y / 12))}];
    }
    double sum = 0;
    for (const auto& [cell, n] : cells) sum += static_cast<double>(n) * n;
    return sum / static_cast<double>(layer->board().balls().size());
}

int nodesUnder(const eng::Node& n) {
    int k = 1;
    for (const auto& c : n.children()) k += nodesUnder(*c);
    return k;
}

// What the running game holds, to tell what grows with the session.
void reportHeld(benchmark::State& state, eng::Engine& engine, const std::string& at) {
    auto scene = engine.director().runningScene();
    if (!scene) return;
    state.counters["nodes_at_" + at] = nodesUnder(*scene);
    if (eng::PhysicsWorld* w = scene->physicsWorld()) {
        cpSpace* space = w->chipmunkSpace();
        state.counters["bodies_at_" + at] = w->bodyCount();
        state.counters["arbiters_at_" + at] = space->arbiters->num;
    }
    auto* layer = dynamic_cast<PhyGameLayer*>(scene->childByTag(1).get());
    if (layer)
        state.counters["block_records_at_" + at] =
            static_cast<double>(layer->board().blocks().size());
    state.counters["sounds_logged_at_" + at] = static_cast<double>(engine.events().sounds.size());
    state.counters["sound_runs_at_" + at] = static_cast<double>(engine.events().sounds.runs());
}

void BM_LongRun(benchmark::State& state, int64_t frames, int balls) {
    for (auto _ : state) {
        const auto launched = Clock::now();
        host::Options o;
        o.headless = true;
        o.profile = ":memory:";
        o.seed = 9;
        o.clock = 1798761600;
        if (balls > 0) o.sets = {{"balls", balls}};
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
        double crowdFirst = 0, crowdLast = 0;
        int crowdFirstN = 0, crowdLastN = 0;
        double launchMs = 0, rssStart = 0, rssMid = 0;
        for (int64_t f = 0; f < frames; ++f) {
            // Under callgrind (--collect-atstart=no) the first and the last minute are
            // counted and dumped apart, to compare them function by function.
            if (f == kMinute) {
                VARNELLO_TOGGLE_COLLECT();
                VARNELLO_DUMP_STATS("first minute");
            }
            if (f == 0 || f == frames - kMinute) VARNELLO_TOGGLE_COLLECT();
            player.beforeTick(engine);
            const double t0 = threadSeconds();
            engine.frame(1.0f / 60, false);
            const double cost = threadSeconds() - t0;
            if (engine.clock().isFixed()) engine.clock().advance(1.0 / 60);
            if (auto scene = engine.director().runningScene())
                if (auto* l = dynamic_cast<PhyGameLayer*>(scene->childByTag(1).get()))
                    bench::topUpBalls(*l, balls);
            if (f == 0)
                launchMs =
                    std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
            if (f == kMinute) rssStart = residentMb();
            if (f == frames / 2) rssMid = residentMb();
            // Resident memory every five minutes, to tell a fill-up from a steady leak.
            if ((f % (5 * kMinute) == 0 && f > 0) || f == kMinute) {
                const std::string at = std::to_string(f / kMinute) + "min";
                state.counters["rss_mb_at_" + at] = residentMb();
                state.counters["heap_mb_at_" + at] = heapInUseMb();
                state.counters["glyph_rows_at_" + at] = engine.resources().glyphAtlasHeight();
                state.counters["faces_at_" + at] = engine.resources().openFaceCount();
                state.counters["glyphs_at_" + at] = engine.resources().glyphCount();
                reportHeld(state, engine, at);
            }
            int balls = ballsInPlay(engine);
            if (balls < 0) continue;
            if (f < kMinute) first.add(balls, cost);
            if (f >= frames - kMinute) last.add(balls, cost);
            if (f % 30 == 0 && (f < kMinute || f >= frames - kMinute)) {
                double c = ballCrowd(engine);
                (f < kMinute ? crowdFirst : crowdLast) += c;
                ++(f < kMinute ? crowdFirstN : crowdLastN);
            }
        }
        VARNELLO_TOGGLE_COLLECT();
        VARNELLO_DUMP_STATS("last minute");
        const Comparison c = compare(first, last);
        const auto stats = player.stats();
        state.counters["launch_ms"] = launchMs;
        state.counters["first_min_us"] = c.first * 1e6;
        state.counters["last_min_us"] = c.last * 1e6;
        state.counters["ratio"] = c.first > 0 ? c.last / c.first : 0;
        state.counters["matched_frames"] = c.weight;
        state.counters["crowd_first_min"] = crowdFirstN ? crowdFirst / crowdFirstN : 0;
        state.counters["crowd_last_min"] = crowdLastN ? crowdLast / crowdLastN : 0;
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
    // VARNELLO_LONG_RUN_BALLS=N: every run starts with N balls (the profile's "balls").
    const char* balls = std::getenv("VARNELLO_LONG_RUN_BALLS");
    benchmark::RegisterBenchmark("BM_LongRun", BM_LongRun, n, balls ? std::atoi(balls) : 0)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
