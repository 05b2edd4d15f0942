/*
 * Finds and reads resource files and turns property lists into trees of Value. A name is resolved
 * against the search paths in order, and its text is cached for as long as the file's size and
 * modification time stay the same. Property list bytes are measured for depth and number of values
 * before libplist sees them, and its tree is then copied into Values and freed. Reading failures
 * come back as an empty optional, with a reason where the caller can take one. The Value getters
 * don't fail: a value of an unsuitable type reads as zero, false or empty.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/log.h"

namespace eng {

namespace {

// stat() follows symbolic links, so a link to a file counts; a directory, a pipe or a dangling
// link does not.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    // An empty directory leaves the name relative to the working directory.
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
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
    // One sign at most is taken: "-5" gives -5, while "+-5" stops at the second sign and gives 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // The bound leaves room for v * 10 + 9. Past it, further digits are read but not added,
        // and the sign picks the limit returned.
        if (v > (LLONG_MAX - 9) / 10) {
            overflow = true;
            continue;
        }
        v = v * 10 + (s[i] - '0');
    }
    if (overflow) return negative ? INT_MIN : INT_MAX;
    // "3000000000" fits in a long long but not in an int, and comes out as 2147483647.
    return saturateToInt(negative ? -v : v);
}

// Seventeen significant digits identify any double, so they are the fallback. 0.1 already reads
// back at one digit and gives "0.1", not "0.10000000000000001". NaN equals nothing, so it falls
// through to the last return.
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
    // With no iterator the dictionary reads as an empty map, not as null.
    if (!it) return Value::fromMap({});
    for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, it, &key, &child);
        // A null child marks the end of the dictionary.
        if (!child) {
            std::free(key);
            break;
        }
        // The map copies the key, so libplist's own copy is freed on every pass. When a key occurs
        // twice, the later value replaces the earlier one.
        if (key) map[key] = fromPlistNode(child, depth + 1);
        std::free(key);
    }
    std::free(it);
    return Value::fromMap(std::move(map));
}

// Copies a libplist node and everything under it. The caller still owns the node. A null or too
// deeply nested node becomes a null Value while its siblings are kept.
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
            // Strings and keys share this case, but keys are fetched by a getter that returns a
            // copy to be freed, while the string pointer is borrowed from the node.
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
        // Raw data becomes a String value, NUL bytes included, and can't be told from text
        // afterwards.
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
            // The items are borrowed from the array and go when the root is freed, so none is
            // freed here.
            uint32_t n = plist_array_get_size(node);
            vec.reserve(n);
            for (uint32_t i = 0; i < n; ++i)
                vec.push_back(fromPlistNode(plist_array_get_item(node, i), depth + 1));
            return Value::fromVector(std::move(vec));
        }
        case PLIST_DICT:
            return fromPlistDict(node, depth);
        // Kinds without a Value counterpart, such as dates, read as null.
        default:
            return Value();
    }
}

// One shared null that operator[] can return by reference, so lookups chain: v["a"]["b"] is null
// even when "a" is absent.
const Value& nullValue() {
    static const Value v;
    return v;
}

}  // namespace

// --- FileService -----------------------------------------------------------------------

void FileService::addSearchPath(const std::string& dir) {
    // The order of adding is the order of search; adding a directory again keeps its first place.
    for (const auto& p : paths_)
        if (p == dir) return;
    paths_.push_back(dir);
}

// An absolute name bypasses the search paths. Otherwise the first directory with a regular file of
// that name wins, and a folder of the same name doesn't hide a file further on. "" means not
// found.
std::string FileService::fullPathFor(const std::string& name) const {
    if (name.empty()) return "";
    if (name.front() == '/') return isRegularFile(name) ? name : "";
    for (const auto& dir : paths_) {
        std::string p = joinPath(dir, name);
        if (isRegularFile(p)) return p;
    }
    return "";
}

std::optional<std::string> FileService::readText(const std::string& name,
                                                 std::string* whyOut) const {
    std::string path = fullPathFor(name);
    if (path.empty()) {
        // fullPathFor takes regular files only: say what is there instead.
        struct stat st;
        bool there = false;
        for (const auto& dir : paths_)
            there = there || (name.front() != '/' && ::stat(joinPath(dir, name).c_str(), &st) == 0);
        if (name.front() == '/') there = ::stat(name.c_str(), &st) == 0;
        if (whyOut) *whyOut = there ? "not a regular file" : "missing";
        return std::nullopt;
    }
    struct stat st;
    // The file may have gone since it was resolved.
    if (::stat(path.c_str(), &st) != 0) {
        if (whyOut) *whyOut = std::strerror(errno);
        return std::nullopt;
    }
    // Nanoseconds, so that a rewrite within the same second is noticed: 2 s and 5 ns give
    // 2000000005.
    const int64_t mtime = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    auto hit = cache_.find(path);
    if (hit != cache_.end() && hit->second.size == st.st_size && hit->second.mtimeNs == mtime)
        return hit->second.text;
    std::string why;
    auto text = readRegularFile(path, kMaxTextBytes, why);
    if (!text) {
        if (whyOut) *whyOut = why;
        return std::nullopt;
    }
    // Cached just when the bytes read match the size taken before reading. A file that grew or
    // shrank meanwhile is returned but read afresh next time.
    if (int64_t(text->size()) == st.st_size) cache_[path] = {st.st_size, mtime, *text};
    return text;
}

// Goes through readText, so it shares the cache and the size cap; the bytes are copied unchanged.
std::optional<std::vector<uint8_t>> FileService::readBytes(const std::string& name) const {
    auto text = readText(name);
    if (!text) return std::nullopt;
    return std::vector<uint8_t>(text->begin(), text->end());
}

// True the first time a text is passed to this service and false from then on, which lets a caller
// log something once.
bool FileService::firstTime(const std::string& what) const {
    return told_.insert(what).second;
}

// Returns a descriptor the caller must close, or -1 with the reason in `why`. The type is checked
// on the open descriptor, not on the path, so what was checked is what gets read.
int openRegularFile(const std::string& path, std::string& why) {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. O_CLOEXEC keeps the
    // descriptor out of programs started later.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        ::close(fd);
        return -1;
    }
    // Non-blocking mode served the open alone; reads go back to the usual mode.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::optional<std::string> readRegularFile(const std::string& path, size_t cap, std::string& why) {
    int fd = openRegularFile(path, why);
    if (fd < 0) return std::nullopt;
    struct stat st;
    // Turns a large file away before reading any of it. If fstat fails, the check inside the loop
    // still applies the cap.
    if (::fstat(fd, &st) == 0 && uint64_t(st.st_size) > cap) {
        // The shift turns bytes into MiB: a cap of 8388608 prints as 8.
        why = "larger than " + std::to_string(cap >> 20) + " MiB, too large to be read";
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    // The size is tested after each block, so the text never exceeds the cap by more than one
    // buffer of 64 KiB.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
        if (out.size() > cap) {  // grew while being read
            why = "larger than " + std::to_string(cap >> 20) + " MiB, too large to be read";
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

// --- Value -----------------------------------------------------------------------------

Value Value::fromString(std::string s) {
    // Each factory sets the type together with the one member that belongs to it. The getters
    // choose by type before they look at a member, so the two must be set together.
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
        case Type::String:
            return parseDecimal(s_);
        case Type::Integer:
            return saturateToInt(i_);
        case Type::Real:
            // NaN fails both comparisons below, and converting it or an out-of-range double to int
            // is undefined. In range, the fraction is dropped: -2.7 gives -2.
            if (std::isnan(d_)) return 0;
            if (d_ >= static_cast<double>(INT_MAX)) return INT_MAX;
            if (d_ <= static_cast<double>(INT_MIN)) return INT_MIN;
            return static_cast<int>(d_);
        case Type::Bool:
            return b_ ? 1 : 0;
        default:
            return 0;
    }
}

// Text is read by strtod, which takes more than asInt does: "1e3" is 1000 here but 1 there. Text
// that doesn't start with a number gives 0.
double Value::asDouble() const {
    switch (type_) {
        case Type::String: {
            const char* start = s_.c_str();
            char* end = nullptr;
            double d = std::strtod(start, &end);
            return end == start ? 0.0 : d;
        }
        case Type::Integer:
            return static_cast<double>(i_);
        case Type::Real:
            return d_;
        case Type::Bool:
            return b_ ? 1.0 : 0.0;
        default:
            return 0.0;
    }
}

bool Value::asBool() const {
    switch (type_) {
        case Type::String:
            // The words must match exactly, case included. Other text counts by its number, so "1"
            // and "0.5" are true while "no", "True" and "0" are false.
            return s_ == "true" || s_ == "yes" || asDouble() != 0;
        case Type::Integer:
            return i_ != 0;
        case Type::Real:
            return d_ != 0;
        case Type::Bool:
            return b_;
        default:
            return false;
    }
}

std::string Value::asString() const {
    switch (type_) {
        case Type::String:
            return s_;
        case Type::Integer:
            return std::to_string(i_);
        case Type::Real:
            return formatReal(d_);
        case Type::Bool:
            return b_ ? "true" : "false";
        default:
            return "";
    }
}

const Value::Map& Value::asMap() const {
    // Shared by all values that are not maps, so a caller can loop over the result without
    // checking the type.
    static const Map empty;
    return type_ == Type::Map ? map_ : empty;
}

const Value::Vector& Value::asVector() const {
    static const Vector empty;
    return type_ == Type::Vector ? vec_ : empty;
}

const Value& Value::operator[](const std::string& key) const {
    // Unlike std::map's operator[], a lookup inserts nothing. The reference points into this value
    // and lasts as long as the entry does.
    if (type_ != Type::Map) return nullValue();
    auto it = map_.find(key);
    return it == map_.end() ? nullValue() : it->second;
}

// --- property lists --------------------------------------------------------------------

namespace {

// XML: every element opened and not yet closed counts one level. Inside comments,
// processing instructions and CDATA nothing closes, but anything that looks like an
// opening tag still counts, so the measure can only come out too deep, never too shallow.
bool xmlWithinLimits(const std::string& s, std::string* why) {
    // In "<plist><dict><true/></dict></plist>" the depth goes 1, 2, 2, 1, 0 and three elements are
    // counted.
    long depth = 0, elements = 0;
    size_t i = 0;
    const size_t n = s.size();
    // The <plist> wrapper and each <key> count as elements here though they are not values, so the
    // bounds are wider than the limits named in the messages.
    auto tooDeep = [&]() {
        if (depth <= kMaxPlistDepth + 2 && elements <= kMaxPlistNodes * 3) return false;
        if (why)
            *why = depth > kMaxPlistDepth + 2
                       ? "nested more than " + std::to_string(kMaxPlistDepth) + " levels deep"
                       : "more than " + std::to_string(kMaxPlistNodes) + " values";
        return true;
    };
    // Expects `i` just past the opening marker and leaves it past `end`, or at the end of the text
    // when `end` never comes. A comment holding "<b></b>" raises the depth by one for good.
    auto skipOpaque = [&](const char* end) {
        size_t stop = s.find(end, i);
        size_t limit = stop == std::string::npos ? n : stop;
        for (size_t j = i; j + 1 < limit; ++j)
            if (s[j] == '<' && std::isalpha(static_cast<unsigned char>(s[j + 1]))) ++depth;
        i = stop == std::string::npos ? n : stop + std::strlen(end);
    };
    while ((i = s.find('<', i)) != std::string::npos) {
        // Comments and CDATA are tested before the plain "<!", which both begin with.
        if (s.compare(i, 4, "<!--") == 0) {
            i += 4;
            skipOpaque("-->");
        } else if (s.compare(i, 9, "<![CDATA[") == 0) {
            i += 9;
            skipOpaque("]]>");
        } else if (s.compare(i, 2, "<?") == 0 || s.compare(i, 2, "<!") == 0) {
            i += 2;
            skipOpaque(">");
        } else if (s.compare(i, 2, "</") == 0) {
            // Stray closing tags can't take the depth below zero, where they would hide nesting
            // that follows.
            if (depth > 0) --depth;
            i += 2;
        } else {
            size_t close = s.find('>', i);
            bool selfClosing = close != std::string::npos && close > i && s[close - 1] == '/';
            // "<true/>" opens and closes at once, so it adds an element but no level.
            if (!selfClosing) ++depth;
            ++elements;
            i = close == std::string::npos ? n : close + 1;
        }
        // Tested after every tag, so the scan ends at the first breach.
        if (tooDeep()) return false;
    }
    return true;
}

// Binary ("bplist00"): objects refer to each other through an offset table, and libplist
// copies an object for every reference to it. Heights and expanded sizes are measured
// over the reference graph, each object once; a list that refers to itself is refused.
struct BinaryPlist {
    const std::string& s;
    uint64_t objects = 0, offsetTable = 0;
    int offsetSize = 0, refSize = 0;

    // Big-endian: bytes 01 02 give 258. The cast stops bytes from 0x80 up from being
    // sign-extended. The caller checks the range with fits() first.
    uint64_t readBE(uint64_t at, int width) const {
        uint64_t v = 0;
        for (int k = 0; k < width; ++k) v = (v << 8) | static_cast<uint8_t>(s[at + k]);
        return v;
    }
    // Subtracts instead of adding, since at + len could wrap round: an offset of 2^64 - 1 with
    // length 2 would look like 1.
    bool fits(uint64_t at, uint64_t len) const { return at <= s.size() && len <= s.size() - at; }
    // The references an object holds, or none for a leaf or anything unreadable.
    std::vector<uint64_t> children(uint64_t obj) const {
        std::vector<uint64_t> out;
        uint64_t entry = offsetTable + obj * static_cast<uint64_t>(offsetSize);
        if (!fits(entry, offsetSize)) return out;
        uint64_t at = readBE(entry, offsetSize);
        if (!fits(at, 1)) return out;
        uint8_t marker = static_cast<uint8_t>(s[at]);
        int type = marker >> 4;
        // The upper half of the marker is the kind: A is an array, C a set, D a dictionary. Other
        // kinds hold no references.
        if (type != 0xA && type != 0xC && type != 0xD) return out;
        uint64_t count = marker & 0xF;
        uint64_t pos = at + 1;
        // A low half of 15 means the count follows as an integer object. Bytes DF 10 14 are a
        // dictionary whose count takes 1 byte: 0x14, so 20 entries and 40 references.
        if (count == 0xF) {
            if (!fits(pos, 1)) return out;
            uint8_t intMarker = static_cast<uint8_t>(s[pos]);
            int width = 1 << (intMarker & 0x3);
            if ((intMarker >> 4) != 0x1 || !fits(pos + 1, width)) return out;
            count = readBE(pos + 1, width);
            pos += 1 + width;
        }
        if (type == 0xD) {
            // Checked before doubling, so the product can't wrap.
            if (count > s.size()) return out;
            count *= 2;  // keys, then values
        }
        // The count is bounded by the file size before it is multiplied or reserved, so a forged
        // count can't overflow or claim a huge block.
        if (count > s.size() || !fits(pos, count * refSize)) return out;
        out.reserve(count);
        for (uint64_t k = 0; k < count; ++k) out.push_back(readBE(pos + k * refSize, refSize));
        return out;
    }
};

bool binaryWithinLimits(const std::string& s, std::string* why) {
    // Too short for the 8-byte header and 32-byte trailer. True here means that no limit was
    // broken, not that the list is valid; libplist decides that.
    if (s.size() < 8 + 32) return true;
    BinaryPlist b{s};
    // The trailer ends the file: widths of offsets and references at bytes 6 and 7, then three
    // 8-byte numbers for the object count, the top object and the offset table.
    size_t t = s.size() - 32;
    b.offsetSize = static_cast<uint8_t>(s[t + 6]);
    b.refSize = static_cast<uint8_t>(s[t + 7]);
    b.objects = b.readBE(t + 8, 8);
    uint64_t top = b.readBE(t + 16, 8);
    b.offsetTable = b.readBE(t + 24, 8);
    // Holding the object count to the file size also bounds the three vectors below.
    if (b.offsetSize < 1 || b.offsetSize > 8 || b.refSize < 1 || b.refSize > 8 || b.objects == 0 ||
        b.objects > s.size() || top >= b.objects)
        return true;                           // not a list libplist reads either
    std::vector<uint8_t> state(b.objects, 0);  // 0 unseen, 1 on the path, 2 measured
    std::vector<int> height(b.objects, 0);
    std::vector<long> size(b.objects, 0);
    struct Frame {
        uint64_t obj;
        std::vector<uint64_t> kids;
        size_t next = 0;
    };
    // An explicit stack for a depth-first walk, so the nesting of the data can't exhaust the call
    // stack.
    std::vector<Frame> path;
    auto refuse = [&](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    path.push_back({top, b.children(top)});
    state[top] = 1;
    while (!path.empty()) {
        // The push_back below may move the frames and leave `f` dangling, so the loop starts over
        // right after it.
        Frame& f = path.back();
        if (f.next < f.kids.size()) {
            uint64_t kid = f.kids[f.next++];
            if (kid >= b.objects) continue;  // a broken reference: libplist refuses it
            // State 1 means the child is one of its own ancestors on the current path. A child in
            // state 2 is merely shared, and its stored measures are used again.
            if (state[kid] == 1) return refuse("a value contains itself");
            if (state[kid] == 0) {
                if (path.size() > static_cast<size_t>(kMaxPlistDepth))
                    return refuse("nested more than " + std::to_string(kMaxPlistDepth) +
                                  " levels deep");
                state[kid] = 1;
                path.push_back({kid, b.children(kid)});
            }
            continue;
        }
        // All children are measured by now. Each reference adds the child's full size, as libplist
        // will copy it: if every list holds the next one twice, sizes go 1, 3, 7, 15, and ten such
        // lists over a leaf make 2047 values.
        int h = 0;
        long total = 1;
        for (uint64_t kid : f.kids) {
            if (kid >= b.objects) continue;
            h = std::max(h, height[kid]);
            // Held at one above the limit, so repeated doubling can't overflow a long.
            total = std::min(kMaxPlistNodes + 1, total + size[kid]);
        }
        height[f.obj] = h + 1;
        size[f.obj] = total;
        state[f.obj] = 2;
        // The path test above doesn't see below a child that was measured earlier from a shallower
        // place; the height includes it.
        if (height[f.obj] > kMaxPlistDepth + 1)
            return refuse("nested more than " + std::to_string(kMaxPlistDepth) + " levels deep");
        if (total > kMaxPlistNodes)
            return refuse("more than " + std::to_string(kMaxPlistNodes) + " values");
        path.pop_back();
    }
    return true;
}

}  // namespace

bool plistWithinLimits(const std::string& bytes, std::string* why) {
    // The first six bytes decide the format; everything else is measured as XML.
    if (bytes.compare(0, 6, "bplist") == 0) return binaryWithinLimits(bytes, why);
    return xmlWithinLimits(bytes, why);
}

std::optional<Value> parsePlist(const std::string& bytes) {
    // libplist takes the length as 32 bits.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
    // Checked here as well, because this function can be called without readPlistFile.
    if (!plistWithinLimits(bytes)) return std::nullopt;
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
        // The binary tree is freed and root cleared before reading the XML back, so a failure in
        // either conversion shows as a null root.
        plist_free(root);
        root = nullptr;
        if (xml) plist_from_xml(xml, length, &root);
        std::free(xml);
        if (!root) return std::nullopt;
    }
    // The Value holds copies of all it needs, so the tree can be freed right after.
    Value v = fromPlistNode(root, 0);
    plist_free(root);
    return v;
}

std::optional<Value> readPlistFile(const FileService& files, const std::string& name) {
    // Read as often as the game asks (the catalogue, at every screen); said once.
    std::string why;
    auto text = files.readText(name, &why);
    if (!text) {
        // The three failures below share one key per name, so a file is reported once by this
        // service even if the reason changes later.
        if (files.firstTime("plist " + name))
            logLine("property list \"%s\": cannot read the file (%s)", name.c_str(), why.c_str());
        return std::nullopt;
    }
    // parsePlist would refuse the same text but give no reason; measuring first lets the log say
    // which limit was broken.
    if (!plistWithinLimits(*text, &why)) {
        if (files.firstTime("plist " + name))
            logLine("property list \"%s\": refused, %s", name.c_str(), why.c_str());
        return std::nullopt;
    }
    auto v = parsePlist(*text);
    if (!v && files.firstTime("plist " + name))
        logLine("property list \"%s\": not a property list", name.c_str());
    return v;
}

}  // namespace eng
