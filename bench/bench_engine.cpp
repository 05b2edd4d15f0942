// Frame costs of the engine core: stepping actions and timers, and drawing sprites.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/engine.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"

using namespace eng;

namespace {

std::unique_ptr<Engine> headlessEngine(const std::string& resources = "") {
    EngineConfig cfg;
    cfg.resourceDir = resources;
    cfg.seed = 1;
    auto e = std::make_unique<Engine>(cfg);
    e->director().setDesignResolution(480, 320, ResolutionPolicy::NoBorder);
    return e;
}

// n running actions (a game's mix: moves, fades, sequences with calls, repeats) on n / 4
// nodes, plus one timer per node.
void BM_ActionsAndTimers(benchmark::State& state) {
    auto engine = headlessEngine();
    auto scene = Scene::create(*engine);
    engine->director().runWithScene(scene);
    int n = int(state.range(0));
    int calls = 0;
    for (int i = 0; i < n / 4; ++i) {
        auto node = Node::create(*engine);
        scene->addChild(node);
        node->runAction(act::repeatForever(act::moveBy(0.5f, {1, 0})));
        node->runAction(
            act::repeatForever(act::sequence({act::fadeTo(0.3f, 10), act::fadeTo(0.3f, 250)})));
        node->runAction(act::repeatForever(
            act::sequence({act::delay(0.2f), act::call([&](Node*) { ++calls; })})));
        node->runAction(act::repeatForever(act::easeSineInOut(act::rotateBy(1, 90))));
        node->schedule(
            "tick", [&](float) { ++calls; }, 0.1f);
    }
    for (auto _ : state) engine->frame(1.0f / 60, false);
    state.counters["actions"] = engine->actions().total();
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_ActionsAndTimers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A scene on the software renderer at 1080 x 1920 whose one atlas is a white picture of
// side x side pixels with the given frames; its files live in a temporary folder for as
// long as the field does.
struct AtlasField {
    std::filesystem::path root;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<Scene> scene;

    AtlasField(const std::string& name, int side, const std::string& framesXml)
        : root(std::filesystem::temp_directory_path() /
               ("varnello-bench-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(root);
        SDL_Surface* pic =
            SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(pic, nullptr, 0xffffffff);
        IMG_SavePNG(pic, (root / "atlas.png").c_str());
        SDL_FreeSurface(pic);
        std::ofstream(root / "atlas.plist") << R"(<?xml version="1.0"?><plist version="1.0"><dict>
<key>texture</key><string>atlas.png</string><key>density</key><real>6</real><key>frames</key><dict>
)" << framesXml << "</dict></dict></plist>";
        engine = headlessEngine(root.string());
        engine->setRenderContext(RenderContext::createHeadless(1080, 1920));
        engine->resources().loadAtlas("atlas.plist");
        scene = Scene::create(*engine);
        engine->director().runWithScene(scene);
    }
    ~AtlasField() {
        scene.reset();
        engine.reset();
        std::filesystem::remove_all(root);
    }
};

// 500 sprites of one atlas drawn on the software renderer at 1080 x 1920.
void BM_Draw500AtlasSprites(benchmark::State& state) {
    AtlasField field(
        "sprites", 256,
        R"(<key>a.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer><key>w</key><integer>96</integer><key>h</key><integer>96</integer></dict>
<key>b.png</key><dict><key>x</key><integer>128</integer><key>y</key><integer>0</integer><key>w</key><integer>64</integer><key>h</key><integer>64</integer></dict>
)");
    Engine& engine = *field.engine;
    for (int i = 0; i < 500; ++i) {
        auto s = Sprite::createWithFrame(engine, i % 2 ? "a.png" : "b.png");
        s->setPosition(150 + (i * 37) % 180, (i * 53) % 320);
        s->setColor({uint8_t(i), 200, uint8_t(255 - i % 256)});
        s->setRotation(float(i % 4 == 0 ? 30 : 0));
        field.scene->addChild(s);
    }
    for (auto _ : state) engine.drawScene();
    state.counters["batches"] = engine.renderContext()->batchesThisFrame();
}
BENCHMARK(BM_Draw500AtlasSprites)->Unit(benchmark::kMillisecond);

// A game-like field: 60 atlas blocks each carrying its number label, on the software
// renderer. "batches" shows that interleaved text and pictures still batch by texture.
void BM_DrawBlocksWithNumbers(benchmark::State& state) {
    AtlasField field(
        "blocks", 192,
        R"(<key>square.png</key><dict><key>x</key><integer>0</integer><key>y</key><integer>0</integer><key>w</key><integer>192</integer><key>h</key><integer>192</integer></dict>
)");
    Engine& engine = *field.engine;
    std::vector<std::shared_ptr<Label>> numbers;
    for (int i = 0; i < 60; ++i) {
        auto block = Sprite::createWithFrame(engine, "square.png");
        block->setScale(0.75f);
        block->setPosition(165 + (i % 7) * 25.5f, 40 + (i / 7) * 28);
        auto number = Label::create(engine, std::to_string(i * 7), "HelveticaNeue-Light", 14);
        number->setPosition(16, 16);
        block->addChild(number);
        field.scene->addChild(block);
        numbers.push_back(number);
    }
    int k = 0;
    for (auto _ : state) {
        numbers[k % 60]->setString(std::to_string(k));  // a hit changes one number a frame
        ++k;
        engine.drawScene();
    }
    state.counters["batches"] = engine.renderContext()->batchesThisFrame();
}
BENCHMARK(BM_DrawBlocksWithNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
