/*
 * Loads balls and themes from the plist and decides, from counters in the settings store, which of
 * them the player has earned. evaluate holds the one unlock rule; evaluateBall and evaluateTheme
 * feed it each kind's owned key and login offset. The ForList and claim functions run that rule
 * first and then write ownership, so they are the ones that change the store. The text and
 * fraction helpers turn the resulting numbers into what a cell displays.
 */
#include "shell/catalogue.h"

#include <climits>
#include <cstdio>

#include "platform/log.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

namespace catalogue {

namespace {

constexpr const char* kFile = "char.plist";
constexpr const char* kStarType = "star";
constexpr const char* kLoginType = profile::kConsecutiveLogin;

// A negative goal is reached by every profile, so a damaged number (an integer too long
// for 64 bits reads back as -1) would hand out the item and write it to the profile.
// Such an entry stays locked instead.
int unlockValueOf(const eng::Value& v) {
    int value = v["unlock_value"].asInt();
    if (value >= 0) return value;
    eng::logLine("catalogue: \"%s\": \"%s\" has unlock value %d; kept locked", kFile,
                 v["img"].asString().c_str(), value);
    // Returning a value instead of dropping the entry keeps it in its list, so the positions of
    // later themes do not shift.
    return INT_MAX;
}

BallEntry readBall(const eng::Value& v) {
    return {v["img"].asString(), v["desc"].asString(), v["unlock_type"].asString(),
            unlockValueOf(v)};
}

ThemeEntry readTheme(const eng::Value& v) {
    ThemeEntry t;
    t.img = v["img"].asString();
    t.desc = v["desc"].asString();
    t.unlock_type = v["unlock_type"].asString();
    t.unlock_value = unlockValueOf(v);
    for (int i = 0; i < 6; ++i) {
        t.colorText[i] = v["color" + std::to_string(i + 1)].asString();
        t.colors[i] = screen::hx(t.colorText[i]);
    }
    t.deco = v["deco"].asInt();
    t.anim_img = v["anim_img"].asString();
    return t;
}

// The array under `key`, or nullptr (logged) when the file has none.
const eng::Value::Vector* arrayOf(const eng::Value& root, const char* key) {
    const eng::Value& v = root[key];
    if (v.type() != eng::Value::Type::Vector) {
        eng::logLine("catalogue: \"%s\" has no \"%s\" array; the list is empty", kFile, key);
        return nullptr;
    }
    return &v.asVector();
}

// Star entries return before `reached` is computed, so it stays false and neither the list nor the
// pop-up functions can grant them, however large the balance. For goals the offset touches the
// login counter alone: with -1, a stored login count of 5 gives progress 4 and misses a goal of 5.
Unlock evaluate(const eng::SettingsStore& store, const std::string& type, int value, bool owned,
                int loginOffset, int starBalance) {
    Unlock u;
    u.owned = owned;
    if (type == kStarType) {
        u.priced = true;
        u.progress = starBalance;
        return u;
    }
    u.progress = type == kLoginType ? store.getInt(kLoginType) + loginOffset : store.getInt(type);
    u.reached = u.progress >= value;
    return u;
}

std::string format(const char* fmt, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

}  // namespace

Catalogue read(eng::Engine& engine) {
    Catalogue c;
    std::optional<eng::Value> root = eng::readPlistFile(engine.files(), kFile);
    if (!root) return c;  // the reader has logged the file; every list stays empty
    c.ok = true;
    if (auto* balls = arrayOf(*root, "balls")) {
        for (const eng::Value& v : *balls) c.balls.push_back(readBall(v));
    } else {
        c.ok = false;
    }
    if (auto* themes = arrayOf(*root, "themes")) {
        // File order matters: evaluateTheme builds the owned key from the position, so the first
        // theme is tied to "unlockedtheme1", and inserting a theme ahead of others would shift
        // their ownership.
        for (const eng::Value& v : *themes) c.themes.push_back(readTheme(v));
    } else {
        c.ok = false;
    }
    c.challenges = (*root)["challenges"];
    return c;
}

Unlock evaluateBall(const eng::SettingsStore& store, const BallEntry& e, int starBalance) {
    return evaluate(store, e.unlock_type, e.unlock_value, store.getInt(e.img) == 1, -1,
                    starBalance);
}

Unlock evaluateTheme(const eng::SettingsStore& store, const ThemeEntry& e, int index,
                     int starBalance) {
    return evaluate(store, e.unlock_type, e.unlock_value,
                    store.getInt(profile::unlockedTheme(index + 1)) == 1, 0, starBalance);
}

Unlock evaluateBallForList(eng::SettingsStore& store, const BallEntry& e, int starBalance) {
    Unlock u = evaluateBall(store, e, starBalance);
    if (u.reached) {
        store.setInt(e.img, 1);
        store.flush();
        u.owned = true;
    }
    return u;
}

Unlock evaluateThemeForList(eng::SettingsStore& store, const ThemeEntry& e, int index,
                            int starBalance) {
    Unlock u = evaluateTheme(store, e, index, starBalance);
    if (u.reached) {
        store.setInt(e.img, 1);
        store.flush();
        u.owned = true;
    }
    return u;
}

bool claimBallForPopup(eng::SettingsStore& store, const BallEntry& e, int starBalance) {
    Unlock u = evaluateBall(store, e, starBalance);
    // An owned entry is refused, so once the key is written the next call returns false and the
    // unlock is reported once.
    if (u.owned || !u.reached) return false;
    store.setInt(e.img, 1);
    return true;
}

bool claimThemeForPopup(eng::SettingsStore& store, const ThemeEntry& e, int index,
                        int starBalance) {
    Unlock u = evaluateTheme(store, e, index, starBalance);
    if (u.owned || !u.reached) return false;
    store.setInt(profile::unlockedTheme(index + 1), 1);
    return true;
}

// The goal's size picks the unit and integer division drops the rest: 2500 of 5000 reads "2k/5k",
// 500 of 5000 reads "500/5k". Themes keep thousands for progress below a million: 250000 of
// 1000000 is "250k/1m", where a ball shows "0m/1m".
std::string progressText(int p, int v, bool theme) {
    constexpr int kK = 1000, kM = 1000000;
    if (v < kK) return format("%d/%d", p, v);
    if (v < kM) return p < kK ? format("%d/%dk", p, v / kK) : format("%dk/%dk", p / kK, v / kK);
    if (theme && p < kM) return format("%dk/%dm", p / kK, v / kM);
    return format("%dm/%dm", p / kM, v / kM);
}

std::string cellText(const Unlock& u, int unlockValue, bool theme) {
    if (u.priced) return std::to_string(unlockValue);
    return progressText(u.progress, unlockValue, theme);
}

float progressFraction(int p, int v) {
    if (v <= 0) return 1;
    // The casts come before the division; in integers 3 of 4 would give 0 instead of 0.75.
    float f = static_cast<float>(p) / static_cast<float>(v);
    return f < 0 ? 0 : (f > 1 ? 1 : f);
}

}  // namespace catalogue
