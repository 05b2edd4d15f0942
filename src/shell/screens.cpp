/*
 * Each make function looks up its entry in the given engine's own table and calls it through one
 * shared helper, so install() affects the screens built afterwards and leaves layers already
 * returned as they are.
 */
#include "shell/screens.h"

#include "platform/engine.h"

namespace screens {
namespace {

// An engine's table: the program's screens until install() replaces it.
struct EngineScreens {
    Table table = gameScreens();
};

Table& table(eng::Engine& e) {
    return e.local<EngineScreens>().table;
}

template <typename F, typename... Args>
std::shared_ptr<eng::Layer> make(const F& factory, Args&&... args) {
    // Calling an empty std::function throws std::bad_function_call, so the entry is tested first
    // and an empty one gives nullptr.
    return factory ? factory(std::forward<Args>(args)...) : nullptr;
}

}  // namespace

void install(eng::Engine& engine, Table t) {
    table(engine) = std::move(t);
}

std::shared_ptr<eng::Layer> makeGameLayer(eng::Engine& e) {
    return make(table(e).gameLayer, e);
}
std::shared_ptr<eng::Layer> makeChallengeSelection(eng::Engine& e) {
    return make(table(e).challengeSelection, e);
}
std::shared_ptr<eng::Layer> makeChallengeGame(eng::Engine& e) {
    return make(table(e).challengeGame, e);
}
std::shared_ptr<eng::Layer> makeStore(eng::Engine& e) {
    return make(table(e).store, e);
}
std::shared_ptr<eng::Layer> makeUpgrade(eng::Engine& e, int mode) {
    return make(table(e).upgrade, e, mode);
}
std::shared_ptr<eng::Layer> makeDaily(eng::Engine& e) {
    return make(table(e).daily, e);
}

}  // namespace screens
