// The property-list reader and the catalogue built on it: any bytes as "char.plist"
// (XML or binary), then every catalogue entry through the unlock rule and the cell texts
// with the balances a profile can hold.
#include <climits>
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/harness.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "shell/catalogue.h"

namespace {

void touchValue(const eng::Value& v, int depth) {
    (void)v.asInt();
    (void)v.asDouble();
    (void)v.asBool();
    (void)v.asString();
    if (depth > 8) return;
    for (const auto& [key, child] : v.asMap()) touchValue(child, depth + 1);
    for (const auto& child : v.asVector()) touchValue(child, depth + 1);
}

}  // namespace

VARNELLO_FUZZ_TARGET(plist) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto v = eng::parsePlist(bytes)) touchValue(*v, 0);

    fuzz::writeScratch("char.plist", data, size);
    eng::Engine& e = fuzz::engine();
    catalogue::Catalogue cat = catalogue::read(e);
    const eng::SettingsStore& store = e.store();
    for (int balance : {0, 999, 1500000, INT_MAX, INT_MIN}) {
        for (const auto& b : cat.balls) {
            catalogue::Unlock u = catalogue::evaluateBall(store, b, balance);
            (void)catalogue::cellText(u, b.unlock_value, false);
            (void)catalogue::progressText(balance, b.unlock_value, false);
            float f = catalogue::progressFraction(balance, b.unlock_value);
            fuzz::require(f >= 0 && f <= 1);
        }
        int i = 0;
        for (const auto& t : cat.themes) {
            catalogue::Unlock u = catalogue::evaluateTheme(store, t, i++, balance);
            (void)catalogue::cellText(u, t.unlock_value, true);
            (void)catalogue::progressText(balance, t.unlock_value, true);
        }
    }
    return 0;
}
