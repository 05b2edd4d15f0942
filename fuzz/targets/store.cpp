// The profile store: any bytes as the profile file. Opening never crashes; a damaged file
// is moved aside and a fresh one works; whatever the store reads stays in the int range;
// and a value the store says it wrote is there when the file is opened again.
#include "platform/store.h"

#include <filesystem>
#include <string>

#include "fuzz/fuzz_target.h"
#include "fuzz/harness.h"

VARNELLO_FUZZ_TARGET(store) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(fuzz::scratchDir()) / "store";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    const std::string file = (dir / "profile.sqlite").string();
    fuzz::writeScratch("store/profile.sqlite", data, size);
    bool wrote = false;
    {
        eng::SettingsStore store(file);
        for (const auto& [key, value] : store.all()) (void)store.getInt(key);
        store.setInt("fuzz_written", 7);
        store.setInt("star", store.getInt("star") + (store.getInt("star") < 0 ? 1 : -1));
        wrote = store.flush();
    }
    if (wrote) {
        eng::SettingsStore again(file);
        fuzz::require(again.getInt("fuzz_written") == 7);
    }
    return 0;
}
