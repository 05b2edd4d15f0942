/*
 * Builds a temporary folder and one engine reading from it, each on first call, then reuses both
 * for later inputs, so a file written for one input stays until overwritten or removed.
 */
#include "harness.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/engine.h"

namespace fuzz {
namespace fs = std::filesystem;

namespace {

struct Scratch {
    std::string path;
    Scratch() {
        std::string templ = (fs::temp_directory_path() / "varnello-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and path is taken only
        // afterwards.
        if (!mkdtemp(templ.data())) std::abort();
        path = templ;
        for (const char* picture : {"anim.png", "animation.png", "customize.png"}) {
            std::error_code ec;
            fs::copy_file(fs::path(VARNELLO_RESOURCE_DIR) / picture, fs::path(path) / picture,
                          fs::copy_options::overwrite_existing, ec);
        }
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

const std::string& scratchDir() {
    static Scratch scratch;  // destroyed at exit, after the last input
    return scratch.path;
}

void writeScratch(const std::string& name, const uint8_t* data, size_t size) {
    // Truncating matters: a 3-byte input after a 10-byte one must not keep 7 old bytes.
    std::ofstream out(scratchDir() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

eng::Engine& engine() {
    static std::unique_ptr<eng::Engine> instance = [] {
        eng::EngineConfig c;
        c.headless = true;
        // This call completes the folder's static before the engine's, so at exit the engine is
        // destroyed first.
        c.resourceDir = scratchDir();
        c.language = "en";
        c.seed = 1;
        c.clock = 1798761600;
        c.timeZone = "UTC";
        return std::make_unique<eng::Engine>(c);
    }();
    return *instance;
}

}  // namespace fuzz
