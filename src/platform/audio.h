// Sound effects with SDL2_mixer. Headless (or with no audio device) nothing is played,
// but every play is still recorded in the engine's event log.
#pragma once

#include <memory>
#include <string>

namespace eng {

class Engine;

class Audio {
public:
    Audio(Engine& engine, bool deviceWanted);
    ~Audio();
    // Plays an effect by resource path ("sound/button.mp3"), pitch 1, pan 0, gain 1.
    void playEffect(const std::string& path);
    void preloadEffect(const std::string& path);
    void setEffectsVolume(float v);  // 0..1, applies to every effect
    float effectsVolume() const;
    void pauseAll();
    void resumeAll();
    void shutdown();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
