// The endless game's steady-state paths: the death check and the row generator on boards
// of growing length (their cost must not grow with the run), and the guide dots.
#include <benchmark/benchmark.h>

#include "endless/phy_game_layer.h"
#include "platform/engine.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "shell/language_manager.h"

namespace {

struct Board {
    eng::Engine engine;
    std::shared_ptr<eng::Scene> scene;
    std::shared_ptr<PhyGameLayer> layer;

    static eng::EngineConfig config() {
        eng::EngineConfig c;
        c.resourceDir = VARNELLO_RESOURCE_DIR;
        c.seed = 1;
        c.clock = 1798761600;
        return c;
    }
    // A board of `rows` rows whose oldest ones are all broken, as after a long run.
    explicit Board(int rows) : engine(config()) {
        engine.director().setFrameSize(1080, 1920);
        engine.director().setDesignResolution(480, 320, eng::ResolutionPolicy::NoBorder);
        scene = eng::Scene::createWithPhysics(engine);
        scene->physicsWorld()->setAutoStep(false);
        engine.director().runWithScene(scene);
        LanguageManager::init(engine);
        for (const char* k : {"balls", "power", "speed", "selected_ball", "selected_theme"})
            engine.store().setInt(k, k[0] == 'b' ? 4 : 1);
        layer = PhyGameLayer::create(engine);
        scene->addChild(layer, 100, 1);
        auto& l = *layer;
        l.board().container()->setPosition(l.setup().center.x, l.setup().center.y - 1e6f);
        for (int i = 0; i < rows; ++i) l.board_for_test().generate_row();
        for (size_t i = 0; i + 8 < l.board().blocks().size(); ++i)
            l.board_for_test().records_for_test()[static_cast<int>(i)].kind = 0;
        l.board().container()->setPosition(l.setup().center.x, l.setup().center.y + 1e6f);
    }
};

void BM_CheckDeath(benchmark::State& state) {
    Board b(static_cast<int>(state.range(0)));
    for (auto _ : state) b.layer->check_death(0);
    state.SetLabel(std::to_string(b.layer->board().blocks().size()) + " records");
}
BENCHMARK(BM_CheckDeath)->Arg(10)->Arg(100)->Arg(1000);

void BM_RoomTestWithoutRoom(benchmark::State& state) {
    Board b(static_cast<int>(state.range(0)));
    for (auto _ : state) b.layer->board_for_test().generate_row();
}
BENCHMARK(BM_RoomTestWithoutRoom)->Arg(10)->Arg(100)->Arg(1000);

void BM_GuideDots(benchmark::State& state) {
    Board b(5);
    float a = -75;
    for (auto _ : state) {
        b.layer->shift_cannon_angle(a);
        a = a >= 75 ? -75 : a + 0.5f;
    }
}
BENCHMARK(BM_GuideDots);

}  // namespace
