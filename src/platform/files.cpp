#include "platform/files.h"

#include <plist/plist.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "platform/log.h"

namespace eng {

namespace {

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

template <class Container>
std::optional<Container> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Container out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return out;
}

int saturateToInt(long long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Leading decimal integer of a text, the way the game's data has always been read:
// "12", " 12", "+12", "12abc" and "12.7" give 12; text with no leading digits gives 0;
// out-of-range values saturate.
int parseDecimal(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (v > (LLONG_MAX - 9) / 10) {
            overflow = true;
            continue;
        }
        v = v * 10 + (s[i] - '0');
    }
    if (overflow) return negative ? INT_MIN : INT_MAX;
    return saturateToInt(negative ? -v : v);
}

std::string formatReal(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // Prefer the shortest text that reads back to the same value.
    for (int prec = 1; prec < 17; ++prec) {
        char shortBuf[64];
        std::snprintf(shortBuf, sizeof shortBuf, "%.*g", prec, d);
        if (std::strtod(shortBuf, nullptr) == d) return shortBuf;
    }
    return buf;
}

Value fromPlistNode(plist_t node, int depth);

Value fromPlistDict(plist_t node, int depth) {
    Value::Map map;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    if (!it) return Value::fromMap({});
    for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, it, &key, &child);
        if (!child) {
            std::free(key);
            break;
        }
        if (key) map[key] = fromPlistNode(child, depth + 1);
        std::free(key);
    }
    std::free(it);
    return Value::fromMap(std::move(map));
}

Value fromPlistNode(plist_t node, int depth) {
    // Property lists come from resource files; refuse absurd nesting rather than
    // exhaust the stack.
    if (!node || depth > 256) return Value();
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value::fromBool(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // libplist keeps negative integers in two's complement.
            return Value::fromInt(static_cast<int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value::fromReal(d);
        }
        case PLIST_STRING:
        case PLIST_KEY: {
            if (plist_get_node_type(node) == PLIST_STRING) {
                // By pointer and length: libplist's copying getter aborts on a string
                // with a NUL inside, which a binary property list can hold.
                uint64_t len = 0;
                const char* p = plist_get_string_ptr(node, &len);
                return Value::fromString(p ? std::string(p, len) : std::string());
            }
            char* s = nullptr;
            plist_get_key_val(node, &s);
            Value v = Value::fromString(s ? s : "");
            std::free(s);
            return v;
        }
        case PLIST_DATA: {
            char* data = nullptr;
            uint64_t len = 0;
            plist_get_data_val(node, &data, &len);
            Value v = Value::fromString(data ? std::string(data, len) : std::string());
            std::free(data);
            return v;
        }
        case PLIST_ARRAY: {
            Value::Vector vec;
            uint32_t n = plist_array_get_size(node);
            vec.reserve(n);
            for (uint32_t i = 0; i < n; ++i)
                vec.push_back(fromPlistNode(plist_array_get_item(node, i), depth + 1));
            return Value::fromVector(std::move(vec));
        }
        case PLIST_DICT:
            return fromPlistDict(node, depth);
        default:
            return Value();
    }
}

const Value& nullValue() {
    static const Value v;
    return v;
}

}  // namespace

// --- FileService -----------------------------------------------------------------------

void FileService::addSearchPath(const std::string& dir) {
    for (const auto& p : paths_)
        if (p == dir) return;
    paths_.push_back(dir);
}

std::string FileService::fullPathFor(const std::string& name) const {
    if (name.empty()) return "";
    if (name.front() == '/') return isRegularFile(name) ? name : "";
    for (const auto& dir : paths_) {
        std::string p = joinPath(dir, name);
        if (isRegularFile(p)) return p;
    }
    return "";
}

std::optional<std::string> FileService::readText(const std::string& name) const {
    std::string path = fullPathFor(name);
    if (path.empty()) return std::nullopt;
    return readWhole<std::string>(path);
}

std::optional<std::vector<uint8_t>> FileService::readBytes(const std::string& name) const {
    std::string path = fullPathFor(name);
    if (path.empty()) return std::nullopt;
    return readWhole<std::vector<uint8_t>>(path);
}

// --- Value -----------------------------------------------------------------------------

Value Value::fromString(std::string s) {
    Value v;
    v.type_ = Type::String;
    v.s_ = std::move(s);
    return v;
}

Value Value::fromInt(int64_t i) {
    Value v;
    v.type_ = Type::Integer;
    v.i_ = i;
    return v;
}

Value Value::fromReal(double d) {
    Value v;
    v.type_ = Type::Real;
    v.d_ = d;
    return v;
}

Value Value::fromBool(bool b) {
    Value v;
    v.type_ = Type::Bool;
    v.b_ = b;
    return v;
}

Value Value::fromMap(Map m) {
    Value v;
    v.type_ = Type::Map;
    v.map_ = std::move(m);
    return v;
}

Value Value::fromVector(Vector vec) {
    Value v;
    v.type_ = Type::Vector;
    v.vec_ = std::move(vec);
    return v;
}

int Value::asInt() const {
    switch (type_) {
        case Type::String: return parseDecimal(s_);
        case Type::Integer: return saturateToInt(i_);
        case Type::Real:
            if (std::isnan(d_)) return 0;
            if (d_ >= static_cast<double>(INT_MAX)) return INT_MAX;
            if (d_ <= static_cast<double>(INT_MIN)) return INT_MIN;
            return static_cast<int>(d_);
        case Type::Bool: return b_ ? 1 : 0;
        default: return 0;
    }
}

double Value::asDouble() const {
    switch (type_) {
        case Type::String: {
            const char* start = s_.c_str();
            char* end = nullptr;
            double d = std::strtod(start, &end);
            return end == start ? 0.0 : d;
        }
        case Type::Integer: return static_cast<double>(i_);
        case Type::Real: return d_;
        case Type::Bool: return b_ ? 1.0 : 0.0;
        default: return 0.0;
    }
}

bool Value::asBool() const {
    switch (type_) {
        case Type::String: return s_ == "true" || s_ == "yes" || asDouble() != 0;
        case Type::Integer: return i_ != 0;
        case Type::Real: return d_ != 0;
        case Type::Bool: return b_;
        default: return false;
    }
}

std::string Value::asString() const {
    switch (type_) {
        case Type::String: return s_;
        case Type::Integer: return std::to_string(i_);
        case Type::Real: return formatReal(d_);
        case Type::Bool: return b_ ? "true" : "false";
        default: return "";
    }
}

const Value::Map& Value::asMap() const {
    static const Map empty;
    return type_ == Type::Map ? map_ : empty;
}

const Value::Vector& Value::asVector() const {
    static const Vector empty;
    return type_ == Type::Vector ? vec_ : empty;
}

const Value& Value::operator[](const std::string& key) const {
    if (type_ != Type::Map) return nullValue();
    auto it = map_.find(key);
    return it == map_.end() ? nullValue() : it->second;
}

// --- property lists --------------------------------------------------------------------

std::optional<Value> parsePlist(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    if (bytes.compare(0, 6, "bplist") == 0) {
        // A binary list can hold a dictionary key with a NUL inside, on which libplist's key
        // getters abort. Its XML writer copes, and XML cannot carry such a key, so a binary
        // list is walked in its XML form.
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        plist_free(root);
        root = nullptr;
        if (xml) plist_from_xml(xml, length, &root);
        std::free(xml);
        if (!root) return std::nullopt;
    }
    Value v = fromPlistNode(root, 0);
    plist_free(root);
    return v;
}

std::optional<Value> readPlistFile(const FileService& files, const std::string& name) {
    auto text = files.readText(name);
    if (!text) {
        logLine("property list \"%s\": cannot read the file", name.c_str());
        return std::nullopt;
    }
    auto v = parsePlist(*text);
    if (!v) logLine("property list \"%s\": not a property list", name.c_str());
    return v;
}

}  // namespace eng
