// Emscripten 3.1.6's C++ library has no std::to_chars or std::from_chars for floating point
// (a call falls to the deleted bool overload, or finds nothing). The host code compiled for
// the web gets these: to_chars writes the shortest "%g" text that reads back as the same
// float, as the standard's form does; from_chars reads what the standard's general format
// reads (no leading space or '+', no hexadecimal).
#pragma once

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace std {

inline to_chars_result to_chars(char* first, char* last, float value) {
    char buf[32];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, double(value));
        if (std::strtof(buf, nullptr) == value) break;
    }
    size_t n = std::strlen(buf);
    if (n > size_t(last - first)) return {last, errc::value_too_large};
    std::memcpy(first, buf, n);
    return {first + n, errc()};
}

inline from_chars_result from_chars(const char* first, const char* last, float& value) {
    size_t n = size_t(last - first);
    bool hex = n > 1 && (first[0] == '0' || (n > 2 && first[0] == '-' && first[1] == '0')) &&
               std::memchr(first, 'x', n < 4 ? n : 4) != nullptr;
    if (n == 0 || n > 63 || first[0] == '+' || std::isspace(static_cast<unsigned char>(first[0])) ||
        hex)
        return {first, errc::invalid_argument};
    char buf[64];
    std::memcpy(buf, first, n);
    buf[n] = 0;
    char* end = nullptr;
    float v = std::strtof(buf, &end);
    if (end == buf) return {first, errc::invalid_argument};
    value = v;
    return {first + (end - buf), errc()};
}

}  // namespace std
