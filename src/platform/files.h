// Resource files and property lists.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace eng {

class FileService {
public:
    // Search paths are tried in order; the resource root is the first.
    void addSearchPath(const std::string& dir);
    const std::vector<std::string>& searchPaths() const { return paths_; }
    // Full path of a resource file name ("char.plist", "sound/button.mp3"), or "" when
    // no search path holds it. An absolute path is returned as it is if it exists.
    std::string fullPathFor(const std::string& name) const;
    bool exists(const std::string& name) const { return !fullPathFor(name).empty(); }
    // Whole file, by name or full path; nullopt when it is missing, cannot be read, is no
    // regular file or is larger than kMaxTextBytes (`why` says which). A text read again
    // while the file is unchanged (size and time) comes from memory.
    std::optional<std::string> readText(const std::string& name, std::string* why = nullptr) const;
    std::optional<std::vector<uint8_t>> readBytes(const std::string& name) const;
    // True the first time it is asked about `what`: for faults worth one log line each,
    // however often the game runs into them.
    bool firstTime(const std::string& what) const;

private:
    struct Cached {
        int64_t size = -1, mtimeNs = 0;
        std::string text;
    };
    std::vector<std::string> paths_;
    mutable std::map<std::string, Cached> cache_;
    mutable std::set<std::string> told_;
};

// Text resources (language files, property lists, level files) are at most this large:
// the largest shipped is 35 KB.
inline constexpr size_t kMaxTextBytes = 4u << 20;

// Opens a file for reading only when it is a regular file: the open is non-blocking (a
// pipe in its place returns at once) and fstat checks what was opened. The descriptor,
// back to blocking reads, or -1 with `why` set.
int openRegularFile(const std::string& path, std::string& why);
// The whole of a regular file of at most `cap` bytes; nullopt with `why` set otherwise.
std::optional<std::string> readRegularFile(const std::string& path, size_t cap, std::string& why);

// A generic value read from a property list. Conversions are lenient, as the game's data
// expects: asInt() of a numeric string parses it in decimal (garbage and overflow read as
// 0 / saturate), asString() of an integer prints it in decimal, a missing map field reads
// as a Null value, whose asInt() is 0 and asString() "".
class Value {
public:
    enum class Type { Null, String, Integer, Real, Bool, Map, Vector };
    using Map = std::map<std::string, Value>;
    using Vector = std::vector<Value>;

    Value() = default;
    static Value fromString(std::string s);
    static Value fromInt(int64_t i);
    static Value fromReal(double d);
    static Value fromBool(bool b);
    static Value fromMap(Map m);
    static Value fromVector(Vector v);

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::Null; }
    int asInt() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;
    // Empty when not a map / vector.
    const Map& asMap() const;
    const Vector& asVector() const;
    // Map field, or a Null value.
    const Value& operator[](const std::string& key) const;

private:
    Type type_ = Type::Null;
    std::string s_;
    int64_t i_ = 0;
    double d_ = 0;
    bool b_ = false;
    Map map_;
    Vector vec_;
};

// Property lists nest at most kMaxPlistDepth dictionaries and arrays deep and hold at most
// kMaxPlistNodes values once every shared reference of a binary list is expanded.
// libplist's parser recurses once per level, so parsePlist measures the bytes first and
// refuses (one log line) anything beyond, before libplist sees it.
inline constexpr int kMaxPlistDepth = 256;
inline constexpr long kMaxPlistNodes = 1000000;
// True when the bytes (XML or binary) stay inside both limits; otherwise false and `why`
// says which. Bytes that are no property list at all pass: the parser refuses those.
bool plistWithinLimits(const std::string& bytes, std::string* why = nullptr);

// Reads an XML (or binary) property list with libplist. nullopt, with one log line naming
// the file, when the file is missing or is not a property list.
std::optional<Value> readPlistFile(const FileService& files, const std::string& name);
std::optional<Value> parsePlist(const std::string& bytes);

}  // namespace eng
