// The shipped game data read as the game reads it: the language files (cut at the first
// closing brace), the catalogue "char.plist" and the challenge level files.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "shell/catalogue.h"
#include "shell/language_manager.h"

namespace {

// Set at build time; readFile() puts it in front of each relative path, and ShippedData hands it
// to the engine as the resource folder, so both ways of reading see the same files.
const std::string kRoot = VARNELLO_RESOURCE_DIR;

// Opened in binary, so the bytes arrive as they are on disk and readLevel() can see a stray
// carriage return. A file that cannot be opened gives nullopt, which callers can tell from one
// that is merely empty.
std::optional<std::string> readFile(const std::string& rel) {
    std::ifstream in(kRoot + "/" + rel, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// File suffixes, not device codes: Chinese has two files here, while the engine test further down
// asks with the single code "zh".
const std::vector<std::string> kLanguages = {"en", "zh_s", "zh_t", "fr", "it",
                                             "de", "es",   "ru",   "ja", "pt"};

// Must stay free of duplicates: EachParsesAndHoldsEveryKey turns the list into a set and expects
// exactly 50 members, so a key added or dropped here changes that number too.
const std::vector<std::string> kScreenKeys = {"lb_again",
                                              "lb_amazing",
                                              "lb_ball_unlocked",
                                              "lb_balls",
                                              "lb_challenge",
                                              "lb_challenges",
                                              "lb_claim",
                                              "lb_come_back_tomorrow_for_more",
                                              "lb_continue_help",
                                              "lb_customize",
                                              "lb_daily_rewards",
                                              "lb_day1",
                                              "lb_day2",
                                              "lb_day3",
                                              "lb_day4",
                                              "lb_day5",
                                              "lb_day6",
                                              "lb_day7",
                                              "lb_easy",
                                              "lb_expert",
                                              "lb_failed",
                                              "lb_grandmaster",
                                              "lb_great_score",
                                              "lb_hard",
                                              "lb_incredible",
                                              "lb_like_game",
                                              "lb_like_game_desc",
                                              "lb_loading_video",
                                              "lb_medium",
                                              "lb_more_balls_coming_soon",
                                              "lb_more_challenges_coming_soon",
                                              "lb_more_theme_coming_soon",
                                              "lb_nice_job",
                                              "lb_not_enough_stars",
                                              "lb_passed",
                                              "lb_paused",
                                              "lb_personal_best",
                                              "lb_play",
                                              "lb_rate_game",
                                              "lb_rate_game_desc",
                                              "lb_resume_help",
                                              "lb_reward",
                                              "lb_reward_collected",
                                              "lb_skip_help",
                                              "lb_theme",
                                              "lb_theme_unlocked",
                                              "lb_to_unlock",
                                              "lb_try",
                                              "lb_unlock_now",
                                              "lb_upgrade"};

// --- property list access ---------------------------------------------------------------

struct PlistDeleter {
    // plist_t is an untyped pointer, hence the unique_ptr to void. Freeing the root frees the
    // whole tree, so nodes fetched from it are borrowed and must not be freed or kept beyond it.
    void operator()(void* p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// A missing key and a value of another type both give nullopt; an empty string in the file is a
// value and comes back as one.
std::optional<std::string> stringField(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* raw = nullptr;
    plist_get_string_val(node, &raw);
    std::string s = raw ? raw : "";
    // libplist hands out a malloc'ed copy of the text, so it is released here once the std::string
    // has its own; free() accepts the null of a failed read.
    std::free(raw);
    return s;
}

// libplist delivers the number as unsigned 64 bits. The cast through int64_t brings a negative
// back: 0xFFFFFFFFFFFFFFFF becomes -1 and not a huge positive value.
std::optional<long long> intField(plist_t dict, const char* key) {
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    return static_cast<long long>(static_cast<int64_t>(v));
}

// Parses the catalogue once for the suite and lets the tests share the tree through root_. The
// nodes that entries() returns point into that tree, so they are good only until
// TearDownTestSuite() drops it.
class Catalogue : public ::testing::Test {
protected:
    // The ASSERTs return from this function at the first failure, so root_ takes over a tree only
    // after it has parsed and proved to be a dictionary.
    static void SetUpTestSuite() {
        auto text = readFile("char.plist");
        ASSERT_TRUE(text) << "char.plist is missing";
        plist_t root = nullptr;
        plist_from_xml(text->data(), static_cast<uint32_t>(text->size()), &root);
        ASSERT_NE(root, nullptr) << "char.plist does not parse";
        ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);
        root_.reset(root);
    }
    static void TearDownTestSuite() { root_.reset(); }

    // A missing key or a node that is no array gives an empty list without a failure of its own;
    // the tests therefore check the size before they index or loop.
    static std::vector<plist_t> entries(const char* array) {
        std::vector<plist_t> out;
        plist_t node = plist_dict_get_item(static_cast<plist_t>(root_.get()), array);
        if (!node || plist_get_node_type(node) != PLIST_ARRAY) return out;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            out.push_back(plist_array_get_item(node, i));
        return out;
    }

    // Static because SetUpTestSuite() runs without a fixture object and googletest builds a fresh
    // object for each test.
    static PlistPtr root_;
};
PlistPtr Catalogue::root_;

// Every "desc" key of the three arrays: the language files must hold each of them.
std::set<std::string> catalogueDescKeys() {
    std::set<std::string> keys;
    // Parsed anew and not taken from Catalogue::root_, which is filled only while that fixture's
    // suite runs; the language and label tests call this from other suites. A missing or
    // unparsable file gives an empty set.
    auto text = readFile("char.plist");
    if (!text) return keys;
    plist_t root = nullptr;
    plist_from_xml(text->data(), static_cast<uint32_t>(text->size()), &root);
    // Takes ownership before the null check, so the returns below need no plist_free(); a
    // unique_ptr does not call its deleter on null.
    PlistPtr owner(root);
    if (!root) return keys;
    for (const char* array : {"balls", "themes", "challenges"}) {
        plist_t node = plist_dict_get_item(root, array);
        if (!node) continue;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            if (auto d = stringField(plist_array_get_item(node, i), "desc")) keys.insert(*d);
    }
    return keys;
}

// --- language files -------------------------------------------------------------------

// What the game keeps of a language file: the text up to and including the first "}".
std::string cutAtFirstBrace(const std::string& text) {
    // With {"a":"x}y"} this keeps {"a":"x}, which is no longer JSON: a brace inside a text cuts
    // the file short. Without any brace nothing is kept.
    auto pos = text.find('}');
    return pos == std::string::npos ? std::string() : text.substr(0, pos + 1);
}

// `error` is written only on failure and never cleared, so a caller passes an empty string and
// checks it before using the map, which may be partly filled when a member is of the wrong type.
std::map<std::string, std::string> loadLanguage(const std::string& lang, std::string* error) {
    std::map<std::string, std::string> out;
    auto text = readFile("lang_" + lang + ".json");
    if (!text) {
        *error = "missing";
        return out;
    }
    std::string kept = cutAtFirstBrace(*text);
    // Looks for anything but white space behind the cut. It comes before the parse so that a brace
    // inside a text is reported as that, and not as an unexplained syntax error.
    if (text->find_first_not_of(" \t\r\n", kept.size()) != std::string::npos) {
        *error = "text after the first closing brace is lost (a \"}\" inside a text?)";
        return out;
    }
    rapidjson::Document doc;
    // RapidJSON does not check the encoding of strings by default; with this flag a broken UTF-8
    // sequence is a parse error.
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(kept.c_str());
    if (doc.HasParseError()) {
        *error = std::string("parse error: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                 " at " + std::to_string(doc.GetErrorOffset());
        return out;
    }
    if (!doc.IsObject()) {
        *error = "root is not an object";
        return out;
    }
    for (auto& m : doc.GetObject()) {
        if (!m.value.IsString()) {
            *error = std::string("member is not a string: ") + m.name.GetString();
            return out;
        }
        // A key that occurs twice in the file keeps its last text.
        out[m.name.GetString()] = m.value.GetString();
    }
    return out;
}

TEST(LanguageFiles, EachParsesAndHoldsEveryKey) {
    std::set<std::string> wanted(kScreenKeys.begin(), kScreenKeys.end());
    // Catches a duplicate in kScreenKeys, which the set would otherwise swallow.
    ASSERT_EQ(wanted.size(), 50u);
    auto descs = catalogueDescKeys();
    // With no descriptions the loop below would pass without having looked for one.
    ASSERT_FALSE(descs.empty());
    wanted.insert(descs.begin(), descs.end());
    for (const auto& lang : kLanguages) {
        std::string error;
        auto texts = loadLanguage(lang, &error);
        // Fatal, because after an error the map is incomplete and the key checks would only add
        // noise.
        ASSERT_TRUE(error.empty()) << "lang_" << lang << ".json: " << error;
        for (const auto& key : wanted) {
            auto it = texts.find(key);
            ASSERT_NE(it, texts.end()) << "lang_" << lang << ".json lacks " << key;
            EXPECT_FALSE(it->second.empty()) << lang << " " << key;
        }
    }
}

// Texts the screens show beyond the list above (buttons, headers, the desktop's stand-ins)
// live in the English file first: every other file holds the same keys, and a text with a
// number in it keeps the one place the number goes.
TEST(LanguageFiles, HoldEveryKeyOfTheEnglishFile) {
    std::string error;
    auto en = loadLanguage("en", &error);
    ASSERT_TRUE(error.empty()) << error;
    for (const char* key : {"lb_ooops",
                            "lb_collect_stars",
                            "lb_unlock_to_play",
                            "lb_premium",
                            "lb_back",
                            "lb_ok",
                            "lb_video_host",
                            "lb_video_ad",
                            "lb_close",
                            "lb_quit_prompt",
                            "lb_quit",
                            "lb_cancel",
                            "lb_not_saved",
                            "lb_not_saved_full",
                            "lb_not_saved_read_only",
                            "lb_not_saved_in_use",
                            "lb_not_saved_no_lock",
                            "lb_not_saved_unreadable",
                            "lb_not_saved_error",
                            "lb_reward_in",
                            "lb_max",
                            "lb_new"})
        EXPECT_TRUE(en.count(key)) << key;
    // English is in the list too and is compared with itself, which also checks that none of its
    // own texts is empty.
    for (const auto& lang : kLanguages) {
        auto texts = loadLanguage(lang, &error);
        ASSERT_TRUE(error.empty()) << error;
        for (const auto& [key, text] : en) {
            auto it = texts.find(key);
            ASSERT_NE(it, texts.end()) << "lang_" << lang << ".json lacks " << key;
            EXPECT_FALSE(it->second.empty()) << lang << " " << key;
            // Counts percent signs, not kinds of placeholder: "Day %d" against a translation
            // without the sign is 1 to 0 and fails, while "%s" in place of "%d" counts the same.
            auto count = [](const std::string& s) {
                size_t n = 0;
                for (size_t at = s.find('%'); at != std::string::npos; at = s.find('%', at + 1))
                    ++n;
                return n;
            };
            EXPECT_EQ(count(it->second), count(text)) << lang << " " << key << ": " << it->second;
        }
    }
}

TEST(LanguageFiles, AreTranslations) {
    std::string error;
    auto en = loadLanguage("en", &error);
    ASSERT_TRUE(error.empty()) << error;
    for (const auto& lang : kLanguages) {
        // English would match itself in full.
        if (lang == "en") continue;
        auto texts = loadLanguage(lang, &error);
        ASSERT_TRUE(error.empty()) << error;
        // Counts texts identical to the English ones. They must stay under a tenth of the file: of
        // 80 texts, 7 may match (70 < 80) but 8 may not (80 < 80 fails).
        int same = 0;
        // count() goes first because en[key] would insert an empty text for a key that English
        // lacks.
        for (const auto& [key, text] : texts)
            if (en.count(key) && en[key] == text) ++same;
        // a few words are shared ("Challenge", "Expert"); whole files are not
        EXPECT_LT(same * 10, static_cast<int>(texts.size()))
            << lang << ": " << same << " texts left in English";
    }
}

// Text widths measured with the faces the labels resolve to: Liberation Sans (metric twin
// of Helvetica and Arial, with Cyrillic) and Noto Sans CJK for Chinese and Japanese.
class LabelRoom : public ::testing::Test {
protected:
    // Glyphs are measured at this one large size and scaled down in width(). SDL_ttf gives
    // advances in whole pixels, so measuring at 6 or 8 points directly would add a rounding error
    // per character.
    static constexpr int kPoints = 64;

    // Resolves a fontconfig pattern to a file and opens it. Fontconfig picks the nearest installed
    // face, so another family may come back; null means that there was no match, no file name or
    // that the file did not open.
    static TTF_Font* open(const char* pattern) {
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
        // Both substitutions must come before the match: they add the configured aliases and the
        // default properties that FcFontMatch() relies on.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pat, &result);
        FcPatternDestroy(pat);
        if (!match) return nullptr;
        FcChar8* file = nullptr;
        // A font collection holds several faces in one file, so the index is needed along with the
        // path; 0 serves files with a single face.
        int index = 0;
        TTF_Font* font = nullptr;
        // `file` points into `match` and is not a copy, so the font has to be opened before the
        // pattern is destroyed below.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            font = TTF_OpenFontIndex(reinterpret_cast<const char*>(file), kPoints, index);
        }
        FcPatternDestroy(match);
        return font;
    }

    static void SetUpTestSuite() {
        // A failed start leaves the three fonts null, and SetUp() then skips the tests.
        if (TTF_Init() != 0) return;
        regular_ = open("Liberation Sans");
        bold_ = open("Liberation Sans:bold");
        cjk_ = open("Noto Sans CJK SC");
    }
    static void TearDownTestSuite() {
        // The fonts must be closed before TTF_Quit(), which takes down the library they belong to.
        for (TTF_Font* f : {regular_, bold_, cjk_})
            if (f) TTF_CloseFont(f);
        regular_ = bold_ = cjk_ = nullptr;
        TTF_Quit();
    }
    void SetUp() override {
        // A machine without usable fonts skips these tests and does not fail them, since the
        // result would say nothing about the texts.
        if (!regular_ || !bold_ || !cjk_) GTEST_SKIP() << "label fonts are not installed";
    }

    // Width in design units of one line at the given font size.
    static double width(const std::string& utf8, bool bold, double size) {
        // Walks the UTF-8 text one code point at a time and adds up the advances, without kerning.
        // An empty text has width 0.
        TTF_Font* latin = bold ? bold_ : regular_;
        double px = 0;
        for (size_t i = 0; i < utf8.size();) {
            unsigned char c = utf8[i];
            // The lead byte tells the length: top bits 110 mean two bytes, 1110 three, and what is
            // left is taken as four.
            size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
            // Drops the length bits of the lead byte: the mask is 0x1f, 0x0f or 0x07 for two,
            // three or four bytes. For "é" (C3 A9) C3 leaves 3, and the loop makes (3 << 6) | 0x29
            // = 0xE9.
            uint32_t cp = len == 1 ? c : c & (0xff >> (len + 1));
            // The second condition keeps a sequence cut off at the end of the text from reading
            // past it.
            for (size_t k = 1; k < len && i + k < utf8.size(); ++k)
                cp = (cp << 6) | (utf8[i + k] & 0x3f);
            i += len;
            // Chosen per character, so digits in a Chinese line are still measured in the Latin
            // face. The CJK face is opened in one weight only, which then serves bold labels too.
            TTF_Font* face = TTF_GlyphIsProvided32(latin, cp) ? latin : cjk_;
            // `advance` starts at 0 so that a glyph whose metrics cannot be read adds nothing.
            int minx, maxx, miny, maxy, advance = 0;
            TTF_GlyphMetrics32(face, cp, &minx, &maxx, &miny, &maxy, &advance);
            px += advance;
        }
        // Scales from the measuring size to the label's: 320 pixels at 64 points make 50 units at
        // size 10.
        return px * size / kPoints;
    }

    // EXPECT and not ASSERT, because googletest's fatal checks work only in functions returning
    // void. A bad file is reported, and the caller goes on with what was read.
    static std::map<std::string, std::string> texts(const std::string& lang) {
        std::string error;
        auto t = loadLanguage(lang, &error);
        EXPECT_TRUE(error.empty()) << lang << ": " << error;
        return t;
    }

    // Shared by the tests of the suite, so each face is opened once; SetUpTestSuite() fills them
    // and TearDownTestSuite() closes them.
    static TTF_Font* regular_;
    static TTF_Font* bold_;
    static TTF_Font* cjk_;
};
TTF_Font* LabelRoom::regular_ = nullptr;
TTF_Font* LabelRoom::bold_ = nullptr;
TTF_Font* LabelRoom::cjk_ = nullptr;

// One-line labels: font size and the width their screen leaves them, in design units
// (buttons, tabs 60 apart, titles beside the close button, the 180-unit field).
TEST_F(LabelRoom, OneLineLabelsFitTheirRoom) {
    // `size` is the font size and `room` the widest the line may be, both in design units.
    struct Room {
        const char* key;
        bool bold;
        double size, room;
    };
    const Room rooms[] = {
        {"lb_try", true, 6, 26},
        {"lb_unlock_now", true, 6, 50},
        {"lb_play", true, 13, 64},
        {"lb_again", true, 13, 64},
        {"lb_claim", true, 9, 90},
        {"lb_balls", false, 12, 56},
        {"lb_theme", false, 12, 56},
        {"lb_easy", false, 12, 150},
        {"lb_medium", false, 12, 150},
        {"lb_hard", false, 12, 150},
        {"lb_challenges", true, 14, 126},
        {"lb_customize", true, 14, 126},
        {"lb_upgrade", true, 16, 126},
        {"lb_passed", false, 20, 120},
        {"lb_failed", false, 20, 120},
        {"lb_reward", false, 10, 120},
        {"lb_ball_unlocked", false, 10, 120},
        {"lb_theme_unlocked", false, 10, 120},
        {"lb_to_unlock", false, 10, 120},
        {"lb_expert", false, 6, 120},
        {"lb_grandmaster", false, 6, 120},
        {"lb_day1", true, 10, 72},
        {"lb_day7", true, 10, 72},
        {"lb_reward_collected", true, 7, 96},
        {"lb_daily_rewards", true, 12, 150},
        {"lb_come_back_tomorrow_for_more", false, 8, 175},
        {"lb_continue_help", false, 10, 175},
        {"lb_resume_help", false, 10, 175},
        {"lb_skip_help", false, 10, 175},
        {"lb_paused", false, 16, 175},
        {"lb_personal_best", true, 16, 170},
        {"lb_incredible", true, 18, 170},
        {"lb_amazing", true, 17, 170},
        {"lb_great_score", true, 16, 170},
        {"lb_nice_job", true, 15, 170},
        {"lb_more_balls_coming_soon", false, 10, 155},
        {"lb_more_theme_coming_soon", false, 10, 155},
        {"lb_more_challenges_coming_soon", false, 10, 155},
        {"lb_not_enough_stars", false, 6, 175},
        {"lb_loading_video", false, 6, 175},
    };
    for (const auto& lang : kLanguages) {
        // A key that the file lacks reads as an empty text of width 0 and fits anywhere; that it
        // is missing is for the LanguageFiles tests to report.
        auto t = texts(lang);
        for (const auto& r : rooms) {
            // the challenge heading is "%s %d" with numbers up to 48
            std::string text = t[r.key];
            EXPECT_LE(width(text, r.bold, r.size), r.room) << lang << " " << r.key << ": " << text;
        }
        EXPECT_LE(width(t["lb_challenge"] + " 48", false, 10), 120) << lang;
    }
}

// Wrapped texts: the lines they need at their box width must fit the box height.
TEST_F(LabelRoom, WrappedTextsFitTheirBoxes) {
    // Estimates the line count from the one-line width. At size 8 in 80 x 60, a width of 200 gives
    // ceil(200 / 68) = 3 lines and 3 * 8 * 1.2 = 28.8 units of height. Six lines (57.6) are the
    // most that box takes, a width of 408.
    auto fits = [](double w, double size, double boxW, double boxH) {
        double lines = std::ceil(w / (boxW * 0.85));  // word wrap wastes some of each line
        return lines * size * 1.2 <= boxH;
    };
    auto descs = catalogueDescKeys();
    for (const auto& lang : kLanguages) {
        auto t = texts(lang);
        for (const auto& key : descs) {
            // hint panel, unlock pop-up and challenge result: size 8 in 80 x 60
            EXPECT_TRUE(fits(width(t[key], false, 8), 8, 80, 60))
                << lang << " " << key << ": " << t[key];
        }
        for (const char* key : {"lb_like_game", "lb_rate_game"})
            EXPECT_TRUE(fits(width(t[key], false, 10), 10, 100, 40)) << lang << " " << key;
        for (const char* key : {"lb_like_game_desc", "lb_rate_game_desc"})
            EXPECT_TRUE(fits(width(t[key], false, 7), 7, 110, 90)) << lang << " " << key;
    }
}

// --- catalogue -------------------------------------------------------------------------

const std::set<std::string> kGoalCounters = {"track_ball",      "track_ball1", "track_block",
                                             "track_block1",    "track_power", "track_again",
                                             "track_challenge", "played_time", "consecutive_login"};

// A ball's position in the array is tied to its picture, ball<i>.png, so entries cannot be
// reordered without renaming. Apart from ball 0, each is bought with stars or earned through a
// goal counter.
TEST_F(Catalogue, BallsNameTheirFramesAndMixPricesWithGoals) {
    auto balls = entries("balls");
    ASSERT_EQ(balls.size(), 18u);
    std::set<std::string> counters;
    int priced = 0;
    for (size_t i = 0; i < balls.size(); ++i) {
        SCOPED_TRACE("ball " + std::to_string(i));
        // Compares an optional with a string, so a missing "img" counts as unequal and fails here.
        EXPECT_EQ(stringField(balls[i], "img"), "ball" + std::to_string(i) + ".png");
        ASSERT_TRUE(stringField(balls[i], "desc"));
        auto type = stringField(balls[i], "unlock_type");
        auto value = intField(balls[i], "unlock_value");
        ASSERT_TRUE(type && value);
        if (i == 0) continue;  // owned from the first launch
        EXPECT_GT(*value, 0);
        if (*type == "star") {
            ++priced;
        } else {
            EXPECT_TRUE(kGoalCounters.count(*type)) << *type;
            counters.insert(*type);
        }
    }
    // Equality in both directions: each of the nine counters must unlock at least one ball. With
    // ball 0 left out that leaves at most 17 - 9 = 8 balls for stars, and the next check asks for
    // at least 4.
    EXPECT_EQ(counters, kGoalCounters);
    EXPECT_GE(priced, 4);
}

// Relative luminance and contrast, to keep block numbers readable on every colour.
double luminance(const std::string& hex) {
    // The WCAG formula: each pair of hex digits becomes 0 to 1, is freed of the sRGB gamma and
    // weighted by how bright the eye sees it. The weights add up to 1, so black gives 0 and white
    // 1; "191919" gives about 0.0097.
    double lin[3];
    for (int c = 0; c < 3; ++c) {
        double v = std::stoi(hex.substr(2 * c, 2), nullptr, 16) / 255.0;
        lin[c] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
}
// The order of the arguments does not matter. The ratio runs from 1 for equal luminances to 1.05 /
// 0.05 = 21 for white against black.
double contrast(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TEST_F(Catalogue, ThemesCoverEveryStyleWithReadableColours) {
    auto themes = entries("themes");
    ASSERT_GE(themes.size(), 9u);
    std::set<long long> styles;
    // Luminance of the dark field, the background for the styles whose blocks are not filled.
    const double field = luminance("191919");
    for (size_t i = 0; i < themes.size(); ++i) {
        SCOPED_TRACE("theme " + std::to_string(i));
        auto img = stringField(themes[i], "img");
        ASSERT_TRUE(img);
        // Only the first five pictures have fixed names, counted from 1: entry 0 is theme1.png.
        // Later themes may name theirs freely.
        if (i < 5) {
            EXPECT_EQ(*img, "theme" + std::to_string(i + 1) + ".png");
        }
        EXPECT_TRUE(stringField(themes[i], "desc"));
        EXPECT_TRUE(stringField(themes[i], "unlock_type"));
        EXPECT_TRUE(intField(themes[i], "unlock_value"));
        auto deco = intField(themes[i], "deco");
        ASSERT_TRUE(deco);
        EXPECT_GE(*deco, 0);
        EXPECT_LE(*deco, 6);
        styles.insert(*deco);
        auto fragment = stringField(themes[i], "anim_img");
        ASSERT_TRUE(fragment);
        EXPECT_FALSE(fragment->empty());
        // white numbers on outlines and glows (the dark field shows through), black on solids
        const bool whiteLabel = *deco == 2 || *deco == 3 || *deco == 5;
        for (int c = 1; c <= 6; ++c) {
            auto key = "color" + std::to_string(c);
            auto colour = stringField(themes[i], key.c_str());
            ASSERT_TRUE(colour) << key;
            // Fatal, since luminance() cuts three pairs of digits out of the string.
            ASSERT_EQ(colour->size(), 6u);
            EXPECT_EQ(colour->find_first_not_of("0123456789abcdef"), std::string::npos) << *colour;
            if (i == 0) continue;  // theme 0 draws blocks with the built-in ramp
            // Solved for the luminance, the limits below are about 0.13 for 3.0 against the field
            // (3 * 0.0597 - 0.05) and 0.175 for 4.5 under black numbers (4.5 * 0.05 - 0.05).
            double l = luminance(*colour);
            if (whiteLabel)
                EXPECT_GE(contrast(l, field), 3.0) << key << " " << *colour << " on the field";
            else
                EXPECT_GE(contrast(l, 0.0), 4.5) << key << " " << *colour << " under black";
        }
    }
    // Each of the seven styles must be used by some theme, so dropping the last theme of a style
    // fails here.
    EXPECT_EQ(styles, (std::set<long long>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(stringField(themes[0], "unlock_type"), "star");
}

// Filled by position in readChallenges(). The fields share one type, so a changed order would
// still compile and silently mix up the values.
struct Challenge {
    long long type, difficulty, reward, amount, time, adjust, yAdjust, speed, balls;
};

// Keeps the order and length of the list, because a challenge's index also names its level file:
// entry 7 belongs to c7.txt.
std::vector<Challenge> readChallenges(const std::vector<plist_t>& list) {
    std::vector<Challenge> out;
    for (size_t k = 0; k < list.size(); ++k) {
        SCOPED_TRACE("challenge " + std::to_string(k));
        // A missing number is reported but does not stop the reading; -1 takes its place so that
        // the entry keeps its position.
        auto get = [&](const char* key) {
            auto v = intField(list[k], key);
            EXPECT_TRUE(v) << key;
            return v.value_or(-1);
        };
        EXPECT_TRUE(stringField(list[k], "desc"));
        out.push_back({get("challenge_type"), get("difficulty"), get("reward"), get("amount"),
                       get("time"), get("difficulty_adjust"), get("y_adjust"), get("speed_adjust"),
                       get("ball_count")});
    }
    return out;
}

TEST_F(Catalogue, ChallengeSectionsHoldEveryTypeAndRewardsRise) {
    auto list = readChallenges(entries("challenges"));
    // Must hold before the loop, which indexes four sections of twelve entries without further
    // checks.
    ASSERT_EQ(list.size(), 48u);
    // Starting from 0 makes the first section's rewards prove positive.
    long long previousMax = 0;
    for (int section = 0; section < 4; ++section) {
        SCOPED_TRACE("section " + std::to_string(section));
        std::set<long long> types;
        // `lo` starts at 2^40 so that the first reward replaces it.
        long long lo = 1LL << 40, hi = 0;
        // Section 1, for example, covers entries 12 to 23.
        for (int k = section * 12; k < section * 12 + 12; ++k) {
            const auto& c = list[k];
            types.insert(c.type);
            lo = std::min(lo, c.reward);
            hi = std::max(hi, c.reward);
            // Sections 0 to 3 carry the difficulties 1, 2, 3 and 3: the last two share the highest
            // value.
            EXPECT_EQ(c.difficulty, std::min(section + 1, 3)) << "challenge " << k;
            EXPECT_GE(c.balls, 1) << "challenge " << k;
            EXPECT_GE(c.adjust, 1) << "challenge " << k;
            // Types 4 and 6 need a time, types 5 and 6 an amount; type 6 needs both.
            if (c.type == 4 || c.type == 6) {
                EXPECT_GT(c.time, 0) << "challenge " << k;
            }
            if (c.type == 5 || c.type == 6) {
                EXPECT_GT(c.amount, 0) << "challenge " << k;
            }
        }
        EXPECT_EQ(types, (std::set<long long>{1, 2, 3, 4, 5, 6}));
        // Only sections are compared: the smallest reward here must beat the largest of the one
        // before, while the order inside a section is free.
        EXPECT_GT(lo, previousMax) << "rewards must rise from one section to the next";
        previousMax = hi;
    }
}

// The game's own readers on the shipped files: every text a screen can ask for is there in
// each language the device can report.
TEST(ShippedData, TheGameFindsEveryTextItAsksFor) {
    std::string englishPlay;
    // "en" must stay first: its "lb_play" is what the other languages are compared with.
    for (const char* code : {"en", "zh", "fr", "it", "de", "es", "ru", "ja", "pt"}) {
        SCOPED_TRACE(code);
        eng::EngineConfig cfg;
        cfg.resourceDir = kRoot;
        cfg.language = code;
        // A new engine for each language, so that the language set in its configuration is the one
        // the manager starts with.
        eng::Engine engine(cfg);
        LanguageManager::init(engine);
        LanguageManager* lang = LanguageManager::getInstance(engine);
        catalogue::Catalogue cat = catalogue::read(engine);
        ASSERT_TRUE(cat.ok);
        ASSERT_EQ(cat.balls.size(), 18u);
        std::vector<std::string> keys(kScreenKeys);
        for (const auto& b : cat.balls) keys.push_back(b.desc);
        for (const auto& t : cat.themes) keys.push_back(t.desc);
        // Checked before asVector() is called on the value below.
        ASSERT_EQ(cat.challenges.type(), eng::Value::Type::Vector);
        for (const auto& c : cat.challenges.asVector()) keys.push_back(c["desc"].asString());
        for (const auto& key : keys) EXPECT_FALSE(lang->getStringForKey(key).empty()) << key;
        if (std::string(code) == "en") {
            englishPlay = lang->getStringForKey("lb_play");
        } else {
            // A language whose file was not picked up could still answer with non-empty English
            // texts; a different word for "lb_play" shows that its own file is in use.
            EXPECT_NE(lang->getStringForKey("lb_play"), englishPlay);
        }
    }
}

// --- level files -----------------------------------------------------------------------

bool validCode(long long v) {
    // The level test counts 1 to 39 as blocks and 99 as a cherry, and treats 0 as a cell with
    // nothing to place. Codes from 40 to 98 are refused.
    return (v >= 0 && v <= 39) || v == 99;
}

// Rows of seven comma-separated decimal codes, one row per line, each line ended.
std::vector<std::vector<long long>> readLevel(int k, std::string* error) {
    std::vector<std::vector<long long>> rows;
    auto text = readFile("challenges/c" + std::to_string(k) + ".txt");
    if (!text) {
        *error = "missing";
        return rows;
    }
    // Does not return, so the rows are still read; a bad row found later replaces this message
    // with its own.
    if (text->empty() || text->back() != '\n') *error = "last line has no line feed";
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<long long> cells;
        std::istringstream cellsIn(line);
        std::string cell;
        while (std::getline(cellsIn, cell, ',')) {
            // Refuses signs, spaces and an empty cell as in "1,,2". A carriage return counts as a
            // foreign character too, so a file with Windows line ends fails at its first row.
            if (cell.empty() || cell.find_first_not_of("0123456789") != std::string::npos) {
                *error = "row " + std::to_string(rows.size()) + ": not a code: '" + cell + "'";
                return rows;
            }
            cells.push_back(std::stoll(cell));
        }
        // getline() yields no empty cell after a final comma, so "1,2,3,4,5,6,7," counts as seven
        // and needs the second test. An empty line has no cells and fails the first, so back() is
        // never asked of an empty string.
        if (cells.size() != 7 || line.back() == ',') {
            *error = "row " + std::to_string(rows.size()) + " has " + std::to_string(cells.size()) +
                     " cells";
            return rows;
        }
        rows.push_back(cells);
    }
    return rows;
}

// Ties each challenge to the level file of the same index: the entry's type, amount, speed and y
// adjustment decide what the rows must hold.
TEST_F(Catalogue, EveryLevelFileHoldsRowsOfSevenValidCodes) {
    auto list = readChallenges(entries("challenges"));
    ASSERT_EQ(list.size(), 48u);
    for (int k = 0; k < 48; ++k) {
        SCOPED_TRACE("c" + std::to_string(k) + ".txt");
        std::string error;
        auto rows = readLevel(k, &error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_FALSE(rows.empty());
        int blocks = 0, cherries = 0;
        for (size_t r = 0; r < rows.size(); ++r) {
            for (long long v : rows[r]) {
                EXPECT_TRUE(validCode(v)) << "row " << r << " code " << v;
                if (v == 99) ++cherries;
                if (v >= 1 && v <= 39) ++blocks;
                // a still level must show all of itself: every cell inside the field
                if (v != 0 && list[k].speed == 0) {
                    // Row 0 is the lowest and each further row lies 25 higher. With a y adjustment
                    // of 7, row 0 is at -175 + 142 = -33 and row 6 at 117, exactly the upper
                    // limit; row 7 would be at 142 and fail.
                    long long y = 25 * static_cast<long long>(r) - 25 * list[k].yAdjust + 142;
                    // 13 is half of the 25-unit row, rounded up, so the whole cell is inside and
                    // not just its centre.
                    EXPECT_LE(y, 130 - 13) << "row " << r << " hides above the ceiling";
                    EXPECT_GE(y, -88 + 13) << "row " << r << " starts past the bottom line";
                }
            }
        }
        const auto& c = list[k];
        if (c.type >= 1 && c.type <= 5) {
            EXPECT_GT(blocks, 0);
        }
        // A type 5 challenge asks for a number of blocks, so the level must hold at least that
        // many.
        if (c.type == 5) {
            EXPECT_GE(blocks, c.amount);
        }
        // Type 6 counts cherries instead and is the one type that may have no blocks at all.
        if (c.type == 6) {
            EXPECT_GE(cherries, c.amount);
        }
        // a moving level starts above the bottom line, so the player has time to aim
        long long lowest = -25 * c.yAdjust + 142;
        // Checked for still levels as well. It caps the y adjustment at 7: that puts row 0 at -33,
        // above the limit of -38, while 8 would put it at -58.
        EXPECT_GT(lowest, -88 + 50);
    }
}

}  // namespace
