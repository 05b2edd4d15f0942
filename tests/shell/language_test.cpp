// Language choice and the language files' reading rules.
#include <gtest/gtest.h>

#include "fixture.h"
#include "shell/language_manager.h"

namespace {

// One row pairs a device language code with all that follows from it. In these rows `english` is
// true exactly where `file` is lang_en.json, so a language that falls back to the English texts,
// such as "nl", counts as English too.
struct LangCase {
    const char* code;
    int number;
    const char* file;
    bool english;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as LangCase. Without it a failure would show the struct as raw bytes instead of its
// code.
void PrintTo(const LangCase& c, std::ostream* os) {
    *os << c.code;
}

class DeviceLanguage : public ::testing::TestWithParam<LangCase> {};

TEST_P(DeviceLanguage, PicksTheFileAndTheLayoutFamily) {
    const LangCase& c = GetParam();
    shelltest::TempDir res;
    // Each file holds its own name as the text of lb_play. The lookup at the end therefore shows
    // which file was really loaded, not just which one the number maps to.
    for (const char* f :
         {"lang_en.json", "lang_pt.json", "lang_zh_s.json", "lang_zh_t.json", "lang_ja.json"})
        res.write(f, std::string("{\"lb_play\": \"") + f + "\"}");
    eng::EngineConfig cfg = shelltest::config(res.path());
    // The language reaches the engine through its config, so it has to be set before the engine is
    // built.
    cfg.language = c.code;
    eng::Engine engine(cfg);
    LanguageManager::init(engine);
    LanguageManager* lm = LanguageManager::getInstance(engine);
    // The number, the file name for that number and the loaded text are checked separately. For
    // "nl" these are 8, lang_en.json and the text from lang_en.json, so a fallback changes the
    // file but not the number.
    EXPECT_EQ(lm->get_language_type(), c.number);
    EXPECT_EQ(LanguageManager::fileForLanguage(c.number), c.file);
    EXPECT_EQ(lm->is_english(), c.english);
    EXPECT_EQ(lm->getStringForKey("lb_play"), c.file);
}

// Script and region pick the Chinese file: plain "zh" is 1 and Hans, CN and SG are 2, all reading
// the zh_s file, while Hant, TW, HK and MO are 3. Separator, letter case and an encoding suffix
// make no difference, so "PT_br.UTF-8" is 13 just like "pt". The unknown code "xx" ends at 0,
// while "ko" keeps its own number 10 although it reads the English file.
INSTANTIATE_TEST_SUITE_P(Localisation, DeviceLanguage,
                         ::testing::Values(LangCase{"en", 0, "lang_en.json", true},
                                           LangCase{"pt", 13, "lang_pt.json", false},
                                           LangCase{"nl", 8, "lang_en.json", true},
                                           LangCase{"zh", 1, "lang_zh_s.json", false},
                                           LangCase{"zh-Hant", 3, "lang_zh_t.json", false},
                                           LangCase{"zh_TW", 3, "lang_zh_t.json", false},
                                           LangCase{"zh-HK", 3, "lang_zh_t.json", false},
                                           LangCase{"zh_MO", 3, "lang_zh_t.json", false},
                                           LangCase{"zh-Hant-TW", 3, "lang_zh_t.json", false},
                                           LangCase{"zh-Hans", 2, "lang_zh_s.json", false},
                                           LangCase{"zh_CN", 2, "lang_zh_s.json", false},
                                           LangCase{"zh_SG", 2, "lang_zh_s.json", false},
                                           LangCase{"pt-BR", 13, "lang_pt.json", false},
                                           LangCase{"PT_br.UTF-8", 13, "lang_pt.json", false},
                                           LangCase{"ja", 11, "lang_ja.json", false},
                                           LangCase{"ko", 10, "lang_en.json", true},
                                           LangCase{"bg", 20, "lang_en.json", true},
                                           LangCase{"xx", 0, "lang_en.json", true}));

// The mapping from number to file is called directly, without an engine. It has to give an answer
// for any of these numbers: 14 and the negative -1 both end at the English file instead of
// failing.
TEST(Localisation, LanguageNumbersWithoutADeviceCode) {
    EXPECT_EQ(LanguageManager::fileForLanguage(3), "lang_zh_t.json");
    EXPECT_EQ(LanguageManager::fileForLanguage(2), "lang_zh_s.json");
    EXPECT_EQ(LanguageManager::fileForLanguage(14), "lang_en.json");
    EXPECT_EQ(LanguageManager::fileForLanguage(-1), "lang_en.json");
}

// `want` is the empty string wherever the lookup is expected to find nothing, whether the key is
// absent, its value is not a string or the file cannot be used.
struct FileCase {
    const char* name;
    const char* text;  // nullptr: no file at all
    const char* key;
    const char* want;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class LanguageFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(LanguageFile, ReadsUpToTheFirstBrace) {
    const FileCase& c = GetParam();
    shelltest::TempDir res;
    // A null `text` must skip the write, because building a std::string from a null pointer is
    // undefined. An empty `text` still creates a file of zero bytes, which keeps "empty file" and
    // "no file" two different cases.
    if (c.text) res.write("lang_en.json", c.text);
    eng::Engine engine(shelltest::config(res.path()));
    LanguageManager::init(engine);
    EXPECT_EQ(LanguageManager::getInstance(engine)->getStringForKey(c.key), c.want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Localisation, LanguageFile,
    ::testing::Values(
        FileCase{"plain", R"({"lb_play": "Play", "lb_try": "Try"})", "lb_try", "Try"},
        FileCase{"utf-8", "{\"lb_play\": \"Jogar \xc3\xa9\"}", "lb_play", "Jogar \xc3\xa9"},
        FileCase{"missing key", R"({"lb_play": "Play"})", "lb_try", ""},
        // A "}" inside a text ends the object there: the cut text does not parse, so the
        // whole file reads as empty rather than as half a file.
        FileCase{"brace in the last text", R"({"lb_play": "Play", "lb_try": "a}b"})", "lb_play",
                 ""},
        // Whatever follows the first object is never read.
        FileCase{"text after the object", "{\"lb_play\": \"Play\"}\n{\"lb_play\": \"Other\"}",
                 "lb_play", "Play"},
        FileCase{"garbage after the object", "{\"lb_play\": \"Play\"} trailing ]]", "lb_play",
                 "Play"},
        FileCase{"no brace", R"({"lb_play": "Play")", "lb_play", ""},
        FileCase{"empty file", "", "lb_play", ""},
        FileCase{"not a string", R"({"lb_play": 3})", "lb_play", ""},
        FileCase{"no file", nullptr, "lb_play", ""}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these suffixes and needs them
        // to be unique, so "utf-8" becomes "utf_8". Two case names that differ only in punctuation
        // would collide. The cast is there because isalnum is undefined for negative char values.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace

namespace {

// Every shipped language file survives the first-"}" rule and holds the game's keys.
TEST(Localisation, ShippedFilesReadWhole) {
    // A lookup gives "" both for a missing key and for a file that did not parse. One "}" inside
    // any text of a file would thus make all five of these keys fail for that language, not just
    // the text that holds it.
    const char* keys[] = {"lb_play", "lb_loading_video", "lb_not_enough_stars", "lb_day7",
                          "lb_upgrade"};
    for (const char* code : {"en", "zh", "fr", "it", "de", "es", "ru", "ja", "pt"}) {
        eng::EngineConfig cfg = shelltest::config(VARNELLO_RESOURCE_DIR);
        cfg.language = code;
        eng::Engine engine(cfg);
        LanguageManager::init(engine);
        for (const char* key : keys)
            EXPECT_NE(LanguageManager::getInstance(engine)->getStringForKey(key), "")
                << code << " " << key;
    }
}

}  // namespace
