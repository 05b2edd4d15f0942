// Phrase breaks: the game's reading of the phrase models finds what the models' own
// library finds in every Chinese and Japanese text (data/phrases_reference.json, written
// with the models by tools/phrases), and the line rules built on them keep numbers with
// their words and short hyphenated words whole.
#include "platform/phrases.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/label.h"
#include "platform/resources.h"

using namespace eng;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::shared_ptr<const PhraseModel> model(const std::string& lang) {
    return PhraseModel::parse(
        readAll(std::string(VARNELLO_RESOURCE_DIR) + "/phrases_" + lang + ".json"));
}

// The text cut where `breaks` allows a line to end at a word or phrase boundary.
std::string cut(const std::u32string& text, const std::vector<char>& breaks, bool any = false) {
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (i + 1 < text.size() && (breaks[i] == 2 || (any && breaks[i] == 1))) out += U'|';
    }
    std::string s;
    for (char32_t c : out) {
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | (c >> 6));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    }
    return s;
}

TEST(Phrases, TheModelsFindThePhrasesOfTheirOwnLibrary) {
    rapidjson::Document ref;
    std::string text =
        readAll((std::filesystem::path(__FILE__).parent_path() / "data" / "phrases_reference.json")
                    .string());
    ref.Parse(text.c_str());
    ASSERT_TRUE(ref.IsObject());
    int texts = 0;
    for (const char* lang : {"ja", "zh_s", "zh_t"}) {
        auto m = model(lang);
        ASSERT_TRUE(m) << lang;
        for (const auto& e : ref[lang].GetObject()) {
            std::string whole, expected;
            for (const auto& p : e.value.GetArray()) {
                whole += p.GetString();
                expected += std::string(expected.empty() ? "" : "|") + p.GetString();
            }
            std::u32string s = decodeUtf8(whole);
            std::vector<bool> b = m->boundaries(s);
            std::vector<char> marks(s.size(), 0);
            for (size_t i = 1; i < s.size(); ++i) marks[i - 1] = b[i] ? 2 : 0;
            EXPECT_EQ(cut(s, marks), expected) << lang << " " << e.name.GetString();
            ++texts;
        }
    }
    EXPECT_GT(texts, 300);
}

TEST(Phrases, ABrokenModelIsRefused) {
    EXPECT_FALSE(PhraseModel::parse(""));
    EXPECT_FALSE(PhraseModel::parse("[1, 2]"));
    EXPECT_FALSE(PhraseModel::parse(R"({"UW1": {"a": "x"}})"));
    EXPECT_FALSE(PhraseModel::parse(R"({"UW1": 3})"));
    EXPECT_TRUE(PhraseModel::parse(R"({"UW1": {"a": 3}})"));
}

// Where lines may end, "|" for each place: a table of the texts players saw broken.
TEST(Phrases, LinesEndBetweenPhrasesAndNeverSplitANumberFromItsWord) {
    auto ja = model("ja"), zh = model("zh_s");
    struct Case {
        const PhraseModel* model;
        const char* text;
        const char* places;
    };
    const Case cases[] = {
        {zh.get(), "开火！", "开火！"},
        {zh.get(), "帮助我们评分", "帮助|我们|评分"},
        {ja.get(), "ブロックを1000個壊す", "ブロックを|1000個壊す"},
        {ja.get(), "大砲", "大砲"},
        {nullptr, "Rate us, thank-you.", "Rate |us, |thank-you."},
        {nullptr, "Avalie-nos agora", "Avalie-nos |agora"},
        {nullptr, "Zerstöre 300 Blöcke", "Zerstöre |300 Blöcke"},
        {nullptr, "Sammle 100 Sterne", "Sammle |100 Sterne"},
        {nullptr, "Собери звёзды: 200", "Собери |звёзды: 200"},
        {nullptr, "extraordinary-unbelievable", "extraordinary-|unbelievable"},
    };
    for (const Case& c : cases) {
        std::u32string s = decodeUtf8(c.text);
        EXPECT_EQ(cut(s, lineBreaks(s, c.model), true), c.places) << c.text;
    }
}

}  // namespace
