// Localisation and the host bridge for rewarded videos. One instance per process.
#pragma once

#include <memory>
#include <string>

namespace eng {
class Engine;
}

class LanguageManager {
public:
    // Binds the process-wide instance to an engine (start-up does it; tests may call it
    // again to rebind). Picks and parses the language file on the first lookup after it.
    static void init(eng::Engine& engine);
    // Forgets the engine if it is the bound one (its start-up state does this when the
    // engine goes away), so nothing points at a destroyed engine.
    static void unbind(eng::Engine& engine);
    static LanguageManager* getInstance();

    // The text under key, or "" when the key is missing or the file could not be read.
    std::string getStringForKey(const std::string& key);
    // The language number of the device's language code (table: "en" 0, "zh" 1, ...); a
    // code with a script or region ("zh-Hant", "zh_TW", "pt-BR") counts by its language,
    // and Chinese by its variant: "zh-Hant", "zh_TW", "zh_HK", "zh_MO" 3 (traditional),
    // "zh-Hans", "zh_CN", "zh_SG" 2 (simplified), plain "zh" 1.
    int get_language_type() const;
    // True when the English file is in use.
    bool is_english() const;
    // File name chosen for a language number ("lang_pt.json").
    static std::string fileForLanguage(int number);
    static int languageNumberForCode(const std::string& code);

    // Host bridge: ask the host to load / show its own rewarded video. Show first writes
    // "android_video_ready" = 0 and flushes. Without a bound engine, nothing happens.
    // Main thread only.
    void android_load_reward_ad();
    void android_show_reward_ad();

    struct Impl;

private:
    LanguageManager();
    std::unique_ptr<Impl> impl_;
};
