// One fuzz target = one function from bytes to nothing that must never crash, leak or
// trip a sanitizer. The same source builds two ways:
//   - with VARNELLO_LIBFUZZER (clang, fuzz/CMakeLists.txt): the function is libFuzzer's
//     LLVMFuzzerTestOneInput, one program per target;
//   - without it (the ordinary g++ test build): the function registers itself by name, so
//     one replay test can feed it every corpus file and every past crasher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace fuzz {

using TargetFn = int (*)(const uint8_t* data, size_t size);

inline std::map<std::string, TargetFn>& registry() {
    static std::map<std::string, TargetFn> targets;
    return targets;
}

struct Registrar {
    Registrar(const char* name, TargetFn fn) { registry()[name] = fn; }
};

// A property the target checks on its own (beyond "no crash"): abort, so both libFuzzer
// and the replay test report it with the input that broke it.
inline void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace fuzz

#ifdef VARNELLO_LIBFUZZER
#define VARNELLO_FUZZ_TARGET(name) \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define VARNELLO_FUZZ_TARGET(name)                                                 \
    static int fuzz_target_##name(const uint8_t* data, size_t size);               \
    static const fuzz::Registrar fuzz_registrar_##name(#name, fuzz_target_##name); \
    static int fuzz_target_##name(const uint8_t* data, size_t size)
#endif
