// A headless engine with a running scene, for driving the progression screens by touches
// and frames. The catalogue comes from this folder's small fixture; pictures, fonts and
// language files from the game's resources.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/node.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"

namespace testing_progression {

// 2027-01-01 00:00:00 in Tokyo (UTC+9, no daylight saving), seconds since 1970.
inline constexpr int64_t kTokyoMidnight = 1798729200;

struct HarnessOptions {
    int64_t clock = kTokyoMidnight + 12 * 3600;
    std::string timeZone = "Asia/Tokyo";
    std::string profilePath;  // "" = in memory
    std::string language = "en";
};

class Harness {
public:
    explicit Harness(HarnessOptions o = {});
    ~Harness();

    eng::Engine& engine() { return *engine_; }
    eng::SettingsStore& store() { return engine_->store(); }
    eng::Scene& scene() { return *scene_; }

    // The keys start-up writes on a first launch.
    void freshProfile();
    void set(const std::map<std::string, int>& keys);

    // Adds a screen to the scene at z-order `z` and runs one frame so it is live.
    void show(const std::shared_ptr<eng::Layer>& layer, int z);

    // Frames of 1/60 s; the wall clock moves with them.
    void run(float seconds);
    void frame();

    // Touches in scene space; each runs one frame after it.
    void begin(eng::Vec2 p);
    void move(eng::Vec2 p);
    void end(eng::Vec2 p);
    void tap(eng::Vec2 p);
    void tapNode(const eng::Node& node);

    // A child of the scene with this class name, or nullptr.
    eng::Node* screenNamed(const std::string& className) const;
    int countNamed(const std::string& className) const;
    // A label anywhere under `root` whose text is `text`, or nullptr.
    eng::Label* findLabel(const eng::Node& root, const std::string& text) const;

private:
    std::unique_ptr<eng::Engine> engine_;
    std::shared_ptr<eng::Scene> scene_;
};

}  // namespace testing_progression
