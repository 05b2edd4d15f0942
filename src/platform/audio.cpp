#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"

namespace eng {

struct Audio::Impl {
    Engine& engine;
    bool open = false;
    bool paused = false;
    float volume = 1;
    SDL_AudioDeviceID device = 0;              // the mixer's device, once found; 0: not known
    std::map<std::string, Mix_Chunk*> chunks;  // by resource path; nullptr: failed to load

    explicit Impl(Engine& e) : engine(e) {}

    bool openDevice() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            // A machine without sound plays silently: worth a line of the verbose log only.
            logDebug("sound: no audio device (%s); effects are not played", SDL_GetError());
            return false;
        }
        Mix_Init(MIX_INIT_MP3);
        std::vector<bool> openBefore = openDevices();
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            logDebug("sound: cannot open the audio device (%s); effects are not played",
                     Mix_GetError());
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // Bursts of block hits overlap; enough channels that a new hit rarely finds all busy.
        Mix_AllocateChannels(32);
        device = newlyOpened(openBefore);
        // The mixer marks a paused channel with the tick count, so a pause within the first
        // millisecond after start-up would not take. Let the clock start.
        while (SDL_GetTicks() == 0) SDL_Delay(1);
        return true;
    }

    // SDL_mixer does not say which device it opened. Device ids are small integers, so the
    // mixer's is the one that is open now and was not before.
    static constexpr SDL_AudioDeviceID kProbedIds = 32;
    static std::vector<bool> openDevices() {
        std::vector<bool> open(kProbedIds + 1);
        for (SDL_AudioDeviceID id = 1; id <= kProbedIds; ++id)
            open[id] = SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED;
        SDL_ClearError();
        return open;
    }
    static SDL_AudioDeviceID newlyOpened(const std::vector<bool>& before) {
        std::vector<bool> now = openDevices();
        for (SDL_AudioDeviceID id = 1; id <= kProbedIds; ++id)
            if (now[id] && !before[id]) return id;
        return 0;
    }

    // Starts a chunk on a free channel. While paused it starts paused, and the mixer's lock
    // is held from the start to the pause: a short effect would otherwise play, or even
    // end, in the moment between the two when the machine is busy.
    void start(Mix_Chunk* c) {
        if (paused && device) SDL_LockAudioDevice(device);
        int channel = Mix_PlayChannel(-1, c, 0);
        if (channel >= 0 && paused) Mix_Pause(channel);
        if (paused && device) SDL_UnlockAudioDevice(device);
    }

    Mix_Chunk* chunk(const std::string& path) {
        auto it = chunks.find(path);
        if (it != chunks.end()) return it->second;
        std::string full = engine.files().fullPathFor(path);
        Mix_Chunk* c = full.empty() ? nullptr : Mix_LoadWAV(full.c_str());
        if (!c)
            logLine("sound: cannot load \"%s\" (%s)", path.c_str(),
                    full.empty() ? "no such resource" : Mix_GetError());
        chunks[path] = c;  // a failure is remembered, so it is logged once
        return c;
    }

    void applyVolume() {
        if (open) Mix_Volume(-1, static_cast<int>(volume * MIX_MAX_VOLUME + 0.5f));
    }
};

Audio::Audio(Engine& engine, bool deviceWanted) : impl_(std::make_unique<Impl>(engine)) {
    if (deviceWanted) impl_->open = impl_->openDevice();
    impl_->applyVolume();
}

Audio::~Audio() {
    shutdown();
}

void Audio::playEffect(const std::string& path) {
    impl_->engine.events().addSound(path);
    if (!impl_->open || impl_->volume <= 0) return;
    Mix_Chunk* c = impl_->chunk(path);
    if (!c) return;
    // An effect started while everything is paused waits for the resume with the rest.
    impl_->start(c);
}

void Audio::preloadEffect(const std::string& path) {
    if (impl_->open) impl_->chunk(path);
}

void Audio::setEffectsVolume(float v) {
    impl_->volume = std::clamp(v, 0.0f, 1.0f);
    impl_->applyVolume();
}

float Audio::effectsVolume() const {
    return impl_->volume;
}

void Audio::pauseAll() {
    impl_->paused = true;
    if (impl_->open) Mix_Pause(-1);
}

void Audio::resumeAll() {
    impl_->paused = false;
    if (impl_->open) Mix_Resume(-1);
}

void Audio::shutdown() {
    if (!impl_ || !impl_->open) return;
    Mix_HaltChannel(-1);
    for (auto& [path, c] : impl_->chunks)
        if (c) Mix_FreeChunk(c);
    impl_->chunks.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    impl_->open = false;
    impl_->device = 0;
}

}  // namespace eng
