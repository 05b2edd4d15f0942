// Replays every seed corpus and every past crasher of the fuzz targets through the very
// functions the fuzzers drive, in the ordinary build: a reader that regresses on an input
// that once crashed it fails here, without clang or libFuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "fuzz/harness.cpp"
#include "fuzz/targets/atlas.cpp"
#include "fuzz/targets/language.cpp"
#include "fuzz/targets/leaderboard.cpp"
#include "fuzz/targets/level.cpp"
#include "fuzz/targets/options.cpp"
#include "fuzz/targets/pictures.cpp"
#include "fuzz/targets/plist.cpp"
#include "fuzz/targets/png.cpp"
#include "fuzz/targets/script.cpp"
#include "fuzz/targets/store.cpp"

namespace fs = std::filesystem;

namespace {

const fs::path kFuzzDir = fs::path(VARNELLO_TEST_DATA).parent_path().parent_path() / "fuzz";

std::vector<fs::path> inputsOf(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, EveryCorpusFileAndCrasherRunsClean) {
    const std::string& name = GetParam();
    auto fn = fuzz::registry().at(name);
    auto corpus = inputsOf(kFuzzDir / "corpus" / name);
    EXPECT_FALSE(corpus.empty()) << "no seed corpus for " << name;
    auto crashers = inputsOf(kFuzzDir / "crashers" / name);
    corpus.insert(corpus.end(), crashers.begin(), crashers.end());
    for (const fs::path& file : corpus) {
        SCOPED_TRACE(file.string());
        std::vector<uint8_t> bytes = bytesOf(file);
        EXPECT_EQ(fn(bytes.data(), bytes.size()), 0);
    }
}

// The empty input is the first thing a fuzzer tries; it must be clean too.
TEST_P(FuzzReplay, EmptyInputRunsClean) {
    static const uint8_t none = 0;
    EXPECT_EQ(fuzz::registry().at(GetParam())(&none, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values("atlas", "language", "leaderboard", "level", "options",
                                           "pictures", "plist", "png", "script", "store"),
                         [](const auto& info) { return info.param; });

TEST(FuzzReplay, EveryTargetIsReplayed) {
    std::vector<std::string> sources;
    for (const fs::path& f : inputsOf(kFuzzDir / "targets")) sources.push_back(f.stem().string());
    std::vector<std::string> registered;
    for (const auto& [name, fn] : fuzz::registry()) registered.push_back(name);
    EXPECT_EQ(sources, registered) << "a target in fuzz/targets is missing from this replay";
}

}  // namespace
