/*
 * Opens screens through one process-wide table of factories: install replaces the whole table, and
 * each make function hands its entry to a shared helper that calls it, or returns null when the
 * entry is empty.
 */
#include "shell/screens.h"

namespace screens {
namespace {

// Built on first use, so install() can run before main() whatever the order of static
// initialisation.
Table& table() {
    static Table t;
    return t;
}

template <typename F, typename... Args>
std::shared_ptr<eng::Layer> make(const F& factory, Args&&... args) {
    return factory ? factory(std::forward<Args>(args)...) : nullptr;
}

}  // namespace

void install(Table t) {
    table() = std::move(t);
}

std::shared_ptr<eng::Layer> makeGameLayer(eng::Engine& e) {
    return make(table().gameLayer, e);
}
std::shared_ptr<eng::Layer> makeChallengeSelection(eng::Engine& e) {
    return make(table().challengeSelection, e);
}
std::shared_ptr<eng::Layer> makeChallengeGame(eng::Engine& e) {
    return make(table().challengeGame, e);
}
std::shared_ptr<eng::Layer> makeStore(eng::Engine& e) {
    return make(table().store, e);
}
std::shared_ptr<eng::Layer> makeUpgrade(eng::Engine& e, int mode) {
    return make(table().upgrade, e, mode);
}
std::shared_ptr<eng::Layer> makeDaily(eng::Engine& e) {
    return make(table().daily, e);
}

}  // namespace screens
