/*
 * Finds where phrases begin in unspaced text by adding up integer weights for the characters
 * around each gap. Parsing turns JSON into a shared, read-only model of weight tables and one
 * threshold derived from their sum. The boundary pass looks up the singles, pairs and triples near
 * each gap and compares their total with that threshold. The script test at the end uses no model.
 */
#include "platform/phrases.h"

#include <rapidjson/document.h>

#include "platform/resources.h"

namespace eng {

namespace {

// Indexed by Feature, so the order must match the enum in the header.
const char* const kNames[] = {"UW1", "UW2", "UW3", "UW4", "UW5", "UW6", "BW1",
                              "BW2", "BW3", "TW1", "TW2", "TW3", "TW4"};

}  // namespace

std::shared_ptr<const PhraseModel> PhraseModel::parse(const std::string& json) {
    rapidjson::Document d;
    d.Parse(json.c_str(), json.size());
    if (d.HasParseError() || !d.IsObject()) return nullptr;
    auto m = std::make_shared<PhraseModel>();
    long sum = 0;
    for (int f = 0; f < kFeatures; ++f) {
        auto it = d.FindMember(kNames[f]);
        // A missing table stays empty and scores 0, whereas a table or weight of the wrong type
        // rejects the whole model.
        if (it == d.MemberEnd()) continue;
        if (!it->value.IsObject()) return nullptr;
        for (const auto& e : it->value.GetObject()) {
            if (!e.value.IsInt()) return nullptr;
            std::u32string key =
                decodeUtf8(std::string(e.name.GetString(), e.name.GetStringLength()));
            m->tables_[f][key] = e.value.GetInt();
            sum += e.value.GetInt();
        }
    }
    // With weights summing to 100, a gap scoring 50 gives 2 * 50 - 100 = 0, no boundary; 51 gives
    // 2, a boundary.
    m->base_ = -sum;  // the scores below are doubled too
    return m;
}

int PhraseModel::score(Feature f, const std::u32string& key) const {
    auto it = tables_[f].find(key);
    return it == tables_[f].end() ? 0 : it->second;
}

std::vector<bool> PhraseModel::boundaries(const std::u32string& s) const {
    std::vector<bool> out(s.size(), false);
    auto one = [&](size_t i) { return std::u32string(1, s[i]); };
    auto two = [&](size_t i) { return s.substr(i, 2); };
    auto three = [&](size_t i) { return s.substr(i, 3); };
    // Gap i lies between s[i - 1] and s[i], and the guards keep each window inside the text. With
    // three characters, gap 1 uses only UW3 to UW5, BW2, BW3 and TW3.
    for (size_t i = 1; i < s.size(); ++i) {
        long sc = 0;
        if (i > 2) {
            sc += score(UW1, one(i - 3));
            sc += score(TW1, three(i - 3));
        }
        if (i > 1) {
            sc += score(UW2, one(i - 2));
            sc += score(BW1, two(i - 2));
            sc += score(TW2, three(i - 2));
        }
        sc += score(UW3, one(i - 1));
        sc += score(UW4, one(i));
        sc += score(BW2, two(i - 1));
        if (i + 1 < s.size()) {
            sc += score(UW5, one(i + 1));
            sc += score(BW3, two(i));
            sc += score(TW3, three(i - 1));
        }
        if (i + 2 < s.size()) {
            sc += score(UW6, one(i + 2));
            sc += score(TW4, three(i));
        }
        // base = -0.5 x sum; compared doubled so that it stays in whole numbers
        out[i] = 2 * sc + base_ > 0;
    }
    return out;
}

// Both ends of each range are included; Hangul syllables (from U+AC00) fall in none.
bool isPhraseScript(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF) ||  // radicals
           (c >= 0x3000 && c <= 0x30FF) ||  // CJK punctuation, hiragana, katakana
           (c >= 0x3100 && c <= 0x31FF) ||  // bopomofo, katakana extensions
           (c >= 0x3400 && c <= 0x4DBF) ||  // ideographs, extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||  // unified ideographs
           (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) ||  // compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width and half-width forms
           (c >= 0x20000 && c <= 0x3FFFF);  // supplementary ideographs
}

}  // namespace eng
