// The command-line parser: any bytes as arguments (split at NUL bytes). It gives options
// inside their documented ranges, or an error with a message.
#include "app/desktop/options.h"

#include <string>
#include <variant>
#include <vector>

#include "fuzz/fuzz_target.h"

VARNELLO_FUZZ_TARGET(options) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    if (size == 0) args.clear();
    auto parsed = host::parseOptions(args);
    if (auto* error = std::get_if<host::OptionsError>(&parsed)) {
        fuzz::require(!error->message.empty());
        return 0;
    }
    const host::Options& o = std::get<host::Options>(parsed);
    fuzz::require(o.fps >= 1 && o.fps <= 1000);
    fuzz::require(o.frameWidth >= 1 && o.frameWidth <= 16384);
    fuzz::require(o.frameHeight >= 1 && o.frameHeight <= 16384);
    fuzz::require(!o.frames || *o.frames >= 0);
    return 0;
}
