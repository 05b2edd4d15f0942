// Shared test fixtures: engines with a fixed clock and time zone, recording stand-ins
// for the host's video, the ad plugin and the game services, and temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/fake_providers.h"
#include "platform/engine.h"

namespace shelltest {

// 2027-01-01 00:00:00 UTC, 09:00 in Tokyo (no daylight saving there).
inline constexpr int64_t kEpoch = 1798761600;
inline constexpr int64_t kTokyoMidnight = kEpoch - 9 * 3600;

using test_common::CallLog;
using test_common::FakeHost;
using test_common::FakePlugin;
using test_common::FakeServices;

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "shelltest-XXXXXX").string();
        path_ = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
        std::ofstream(file(name), std::ios::binary) << text;
    }

private:
    std::string path_;
};

inline eng::EngineConfig config(const std::string& resources = "",
                                const std::string& profile = "") {
    eng::EngineConfig c;
    c.headless = true;
    c.resourceDir = resources;
    c.profilePath = profile;
    c.language = "en";
    c.seed = 7;
    c.clock = kEpoch;
    c.timeZone = "Asia/Tokyo";
    return c;
}

// An engine whose providers record into `log`.
inline std::unique_ptr<eng::Engine> makeEngine(const eng::EngineConfig& c,
                                               std::shared_ptr<CallLog> log) {
    auto engine = std::make_unique<eng::Engine>(c);
    test_common::useFakeProviders(*engine, log);
    return engine;
}

// Runs `frames` headless frames of 1/60 s, advancing the fixed clock as the host does.
inline void runFrames(eng::Engine& engine, int frames) {
    for (int i = 0; i < frames; ++i) {
        engine.frame(1.0f / 60, false);
        engine.clock().advance(1.0 / 60);
    }
}

}  // namespace shelltest
