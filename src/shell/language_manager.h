// Localisation: the texts of the device's language file, looked up by key. One instance per
// engine (a game process has one engine; tests run several side by side, each in its own
// language). The host bridge for rewarded videos lives with the videos (rewarded_video.h).
#pragma once

#include <memory>
#include <string>

namespace eng {
class Engine;
}

class LanguageManager {
public:
    // The engine's instance, made on the first call and gone with the engine. It picks and
    // parses the language file on its first lookup.
    static LanguageManager* getInstance(eng::Engine& engine);
    // Forgets the parsed file: the next lookup picks and reads it again (start-up does it;
    // tests that change the files or the device language call it too).
    static void init(eng::Engine& engine);
    // Use getInstance(engine); public for the engine's store of per-engine state.
    explicit LanguageManager(eng::Engine& engine);
    ~LanguageManager();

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

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
