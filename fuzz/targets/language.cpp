// The language-file reader: any bytes as "lang_en.json", then every lookup the screens
// make. A lookup returns a string (possibly empty) and never fails.
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/harness.h"
#include "platform/engine.h"
#include "shell/language_manager.h"

VARNELLO_FUZZ_TARGET(language) {
    fuzz::writeScratch("lang_en.json", data, size);
    eng::Engine& e = fuzz::engine();
    LanguageManager::init(e);  // forget the previous document: the next lookup re-reads
    LanguageManager* lm = LanguageManager::getInstance(e);
    for (const char* key : {"lb_play", "lb_day1", "", "lb_upgrade", "}"}) {
        std::string text = lm->getStringForKey(key);
        fuzz::require(text.size() <= size);
    }
    fuzz::require(lm->is_english());
    return 0;
}
