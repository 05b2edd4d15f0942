// The property-list reader and the catalogue built on it: any bytes as "char.plist"
// (XML or binary), then every catalogue entry through the unlock rule and the cell texts
// with the balances a profile can hold.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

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

// Deep nesting takes megabytes, far past what a fuzzer mutates. An input that starts with
// 0xFE (XML) or 0xFD (binary) is a recipe instead: the next three bytes give a depth (at
// most 300,000), the rest the innermost value, and the list is built nested that deep.
std::string expandNesting(const uint8_t* data, size_t size) {
    std::string raw(reinterpret_cast<const char*>(data), size);
    if (size < 4 || (data[0] != 0xFE && data[0] != 0xFD)) return raw;
    // 300,000 levels (some 4 MB) is past every limit and was enough to crash libplist.
    size_t depth =
        std::min<size_t>(300000, (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3]);
    std::string inner = raw.substr(4);
    if (data[0] == 0xFE) {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
        for (size_t i = 0; i < depth; ++i) out += "<array>";
        out += inner;
        for (size_t i = 0; i < depth; ++i) out += "</array>";
        return out + "</plist>";
    }
    // Binary: object i is a one-element array holding object i + 1; the last is an integer.
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    auto be32 = [&out](uint32_t v) {
        for (int k = 3; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xff);
    };
    for (size_t i = 0; i < depth; ++i) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        out += '\xA1';
        be32(static_cast<uint32_t>(i + 1));
    }
    offsets.push_back(static_cast<uint32_t>(out.size()));
    out += '\x10';
    out += inner.empty() ? '\x01' : inner[0];
    uint64_t table = out.size();
    for (uint32_t o : offsets) be32(o);
    out += std::string(6, '\0');
    out += '\x04';
    out += '\x04';
    auto be64 = [&out](uint64_t v) {
        for (int k = 7; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xff);
    };
    be64(offsets.size());
    be64(0);
    be64(table);
    return out;
}

}  // namespace

VARNELLO_FUZZ_TARGET(plist) {
    std::string bytes = expandNesting(data, size);
    data = reinterpret_cast<const uint8_t*>(bytes.data());
    size = bytes.size();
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
