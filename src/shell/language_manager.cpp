#include "shell/language_manager.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <array>
#include <cctype>
#include <set>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/phrases.h"
#include "platform/resources.h"

struct LanguageManager::Impl {
    eng::Engine* engine = nullptr;  // the engine this instance belongs to
    bool loaded = false;
    int language = 0;
    rapidjson::Document doc;
    std::string file;                // "" until a file has been read as an object
    std::set<std::string> reported;  // keys already logged as missing

    void load();
    void loadPhrases(const std::string& languageFile);
};

namespace {

// Two-letter device codes in the order of their language numbers; "" marks numbers that
// only platforms reporting Chinese variants separately produce.
constexpr std::array<const char*, 21> kCodes = {"en", "zh", "",   "",   "fr", "it", "de",
                                                "es", "nl", "ru", "ko", "ja", "hu", "pt",
                                                "ar", "nb", "pl", "tr", "uk", "ro", "bg"};

// Only the text up to and including the first "}" is the language object.
std::string firstObject(const std::string& text) {
    size_t end = text.find('}');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

void LanguageManager::Impl::load() {
    loaded = true;
    doc.SetObject();
    file.clear();
    reported.clear();
    language = languageNumberForCode(engine->device().languageCode());
    std::string file = fileForLanguage(language);
    loadPhrases(file);
    std::string why;
    std::optional<std::string> text = engine->files().readText(file, &why);
    if (!text) {
        eng::logLine("language: cannot read \"%s\" (%s); texts will be empty", file.c_str(),
                     why.c_str());
        return;
    }
    std::string json = firstObject(*text);
    rapidjson::Document parsed;
    parsed.Parse(json.c_str(), json.size());
    if (parsed.HasParseError() || !parsed.IsObject()) {
        eng::logLine("language: \"%s\" is not a JSON object (%s at %zu); texts will be empty",
                     file.c_str(), rapidjson::GetParseError_En(parsed.GetParseError()),
                     parsed.GetErrorOffset());
        return;
    }
    doc.Swap(parsed);
    this->file = file;
}

// Chinese and Japanese lines break between phrases: "lang_ja.json" has its phrase model
// in "phrases_ja.json". The other languages have none and break by the line rules alone.
void LanguageManager::Impl::loadPhrases(const std::string& languageFile) {
    engine->resources().setPhraseModel(nullptr);
    if (languageFile != "lang_ja.json" && languageFile != "lang_zh_s.json" &&
        languageFile != "lang_zh_t.json")
        return;
    std::string name = "phrases_" + languageFile.substr(5);
    std::optional<std::string> text = engine->files().readText(name);
    std::shared_ptr<const eng::PhraseModel> model = text ? eng::PhraseModel::parse(*text) : nullptr;
    if (!model) {
        eng::logLine("language: cannot read the phrase model \"%s\"; lines break anywhere",
                     name.c_str());
        return;
    }
    engine->resources().setPhraseModel(std::move(model));
}

LanguageManager::LanguageManager(eng::Engine& engine) : impl_(std::make_unique<Impl>()) {
    impl_->engine = &engine;
}

LanguageManager::~LanguageManager() = default;

LanguageManager* LanguageManager::getInstance(eng::Engine& engine) {
    return &engine.local<LanguageManager>();
}

void LanguageManager::init(eng::Engine& engine) {
    getInstance(engine)->impl_->loaded = false;
}

std::string LanguageManager::getStringForKey(const std::string& key) {
    if (!impl_->loaded) impl_->load();
    auto it = impl_->doc.FindMember(rapidjson::StringRef(key.data(), key.size()));
    if (it == impl_->doc.MemberEnd() || !it->value.IsString()) {
        // Once per key: a file that lacks a text shows an empty label, and says which.
        if (!impl_->file.empty() && impl_->reported.insert(key).second)
            eng::logLine("language: \"%s\" has no text for \"%s\"", impl_->file.c_str(),
                         key.c_str());
        return "";
    }
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

int LanguageManager::get_language_type() const {
    if (!impl_->loaded) impl_->load();
    return impl_->language;
}

bool LanguageManager::is_english() const {
    switch (get_language_type()) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 9:
        case 11:
        case 13:
            return false;
        default:
            return true;
    }
}

std::string LanguageManager::fileForLanguage(int number) {
    switch (number) {
        case 1:
        case 2:
            return "lang_zh_s.json";
        case 3:
            return "lang_zh_t.json";
        case 4:
            return "lang_fr.json";
        case 5:
            return "lang_it.json";
        case 6:
            return "lang_de.json";
        case 7:
            return "lang_es.json";
        case 9:
            return "lang_ru.json";
        case 11:
            return "lang_ja.json";
        case 13:
            return "lang_pt.json";
        default:
            return "lang_en.json";
    }
}

int LanguageManager::languageNumberForCode(const std::string& code) {
    // Phones report "zh-Hant-TW", "zh_TW", "pt-BR" and the like: the language subtag picks
    // the number, and for Chinese the script or region picks the variant. An encoding or
    // modifier ("zh_TW.UTF-8", "sr@latin") is not part of the code.
    std::vector<std::string> tags;
    std::string cur;
    for (char ch : code) {
        if (ch == '.' || ch == '@') break;
        if (ch == '-' || ch == '_') {
            tags.push_back(cur);
            cur.clear();
            continue;
        }
        cur.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    }
    tags.push_back(cur);
    const std::string& lang = tags.front();
    if (lang.empty()) return 0;
    if (lang == "zh") {
        for (size_t i = 1; i < tags.size(); ++i) {
            const std::string& t = tags[i];
            if (t == "hant" || t == "tw" || t == "hk" || t == "mo") return 3;
            if (t == "hans" || t == "cn" || t == "sg") return 2;
        }
        return 1;
    }
    for (size_t i = 0; i < kCodes.size(); ++i) {
        if (lang == kCodes[i]) return static_cast<int>(i);
    }
    return 0;
}
