/*
 * Builds a headless engine with a running scene and lets tests act on it step by step. Each touch
 * call is followed by one frame, and a fixed clock advances with the frames, so animations and
 * time move together as far as a test asks. The lookups return plain pointers to nodes the scene
 * holds, so a test must look again after a screen may have gone.
 */
#include "harness.h"

#include <filesystem>

#include "platform/action.h"

namespace testing_progression {

Harness::Harness(HarnessOptions o) {
    eng::EngineConfig config;
    config.headless = true;
    // The fixture catalogue next to this file wins over the game's own.
    config.resourceDir = (std::filesystem::path(__FILE__).parent_path() / "data").string();
    config.profilePath = o.profilePath;
    config.language = o.language;
    config.seed = 7;
    config.clock = o.clock;
    config.timeZone = o.timeZone;
    engine_ = std::make_unique<eng::Engine>(config);
    engine_->files().addSearchPath(VARNELLO_RESOURCE_DIR);
    LanguageManager::init(*engine_);
    scene_ = eng::Scene::createWithPhysics(*engine_);
    engine_->director().runWithScene(scene_);
    // Because of this frame a fixed clock is already 1/60 s past o.clock when the test begins.
    frame();
}

Harness::~Harness() = default;

// The constructor does not store these values; a test has to ask for them.
void Harness::freshProfile() {
    set({{"ball0.png", 1},
         {"used1", 1},
         {"unlockedtheme1", 1},
         {"usedtheme1", 1},
         {"sound", 1},
         {"vibe", 1},
         {"balls", 4},
         {"power", 1},
         {"speed", 1},
         {"selected_ball", 1},
         {"selected_theme", 1},
         {"star_multiplier", 1},
         {"video_continue", 0},
         {"android_video_ready", 0},
         {"mixpanel_cohort", -1},
         {"consecutive_login", 1}});
}

// Keys that are not named keep their values. The flush brings the profile file into step at once.
void Harness::set(const std::map<std::string, int>& keys) {
    for (const auto& [k, v] : keys) store().setInt(k, v);
    store().flush();
}

void Harness::show(const std::shared_ptr<eng::Layer>& layer, int z) {
    // A failed ASSERT leaves only show(); the test itself runs on.
    ASSERT_NE(layer, nullptr);
    scene_->addChild(layer, z);
    frame();
}

void Harness::frame() {
    // The frame runs before the clock moves, so it sees the time before the step.
    engine_->frame(1.0f / 60, false);
    if (engine_->clock().isFixed()) engine_->clock().advance(1.0 / 60);
}

void Harness::run(float seconds) {
    // Rounds to the nearest frame: 0.2 s is 12 frames, 0 s none.
    for (int i = 0; i < int(seconds * 60 + 0.5f); ++i) frame();
}

void Harness::begin(eng::Vec2 p) {
    engine_->touch().touchBegan(p);
    frame();
}
void Harness::move(eng::Vec2 p) {
    engine_->touch().touchMoved(p);
    frame();
}
void Harness::end(eng::Vec2 p) {
    engine_->touch().touchEnded(p);
    frame();
}
void Harness::tap(eng::Vec2 p) {
    begin(p);
    end(p);
}
void Harness::tapNode(const eng::Node& node) {
    tap(node.worldPosition());
}

eng::Node* Harness::screenNamed(const std::string& name) const {
    for (const auto& child : scene_->children())
        if (child->className() == name) return child.get();
    return nullptr;
}

int Harness::countNamed(const std::string& name) const {
    int n = 0;
    for (const auto& child : scene_->children()) n += child->className() == name;
    return n;
}

eng::Label* Harness::findLabel(const eng::Node& root, const std::string& text) const {
    for (const auto& child : root.children()) {
        // The whole text must match. The cast relies on only labels having a text; root itself is
        // not tested.
        if (const std::string* t = child->text(); t && *t == text)
            return static_cast<eng::Label*>(child.get());
        if (eng::Label* found = findLabel(*child, text)) return found;
    }
    return nullptr;
}

}  // namespace testing_progression
