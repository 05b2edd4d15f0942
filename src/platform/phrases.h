// Phrase boundaries for Chinese and Japanese text. Those scripts put no spaces between
// words and the line-breaking rules allow a break between any two ideographs, which
// splits words ("大/炮"). A phrase model (the BudouX format: feature tables of single
// characters, pairs and triples around each gap, with integer weights) scores every gap
// between two characters; a positive score is a phrase boundary. Browsers use the same
// models for `word-break: auto-phrase`.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng {

class PhraseModel {
public:
    // Parses a model from its JSON text: an object of feature tables ("UW1" ... "UW6",
    // "BW1" ... "BW3", "TW1" ... "TW4"), each an object of strings to integers. nullptr when
    // the text is not such an object.
    static std::shared_ptr<const PhraseModel> parse(const std::string& json);

    // For each character of `text` (code points), whether a phrase begins before it; the
    // first entry is always false.
    std::vector<bool> boundaries(const std::u32string& text) const;

private:
    using Table = std::unordered_map<std::u32string, int>;
    enum Feature { UW1, UW2, UW3, UW4, UW5, UW6, BW1, BW2, BW3, TW1, TW2, TW3, TW4, kFeatures };
    int score(Feature f, const std::u32string& key) const;
    Table tables_[kFeatures];
    long base_ = 0;  // -0.5 x the sum of every weight, doubled to stay whole
};

// True for the characters phrases are looked for between: ideographs, kana and the
// punctuation and full-width forms of those scripts.
bool isPhraseScript(char32_t c);

}  // namespace eng
