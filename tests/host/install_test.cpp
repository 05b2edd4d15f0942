// `cmake --install` into a scratch prefix, then the installed program run from another
// folder: it must find its resources under the prefix, never in the build or source tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "run_binary.h"

namespace {

namespace fs = std::filesystem;
using hosttest::freshDirectory;
using hosttest::readFile;
using hosttest::runProgram;
using hosttest::withoutLeakSummary;

TEST(Install, TheInstalledProgramRunsOnItsOwnFiles) {
    const fs::path build = fs::path(VARNELLO_BINARY).parent_path();
    const fs::path source = fs::path(VARNELLO_TEST_DATA).parent_path().parent_path();
    const fs::path scratch = freshDirectory("install");
    const fs::path prefix = scratch / "usr";
    auto install = runProgram({"/usr/bin/env", "cmake", "--install", build.string(), "--prefix",
                               prefix.string(), "--strip"});
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    for (const char* file :
         {"bin/varnello", "share/varnello/char.plist", "share/varnello/icon.png",
          "share/varnello/sound/button.mp3", "share/applications/com.varnello.game.desktop",
          "share/metainfo/com.varnello.game.metainfo.xml",
          "share/icons/hicolor/16x16/apps/varnello.png",
          "share/icons/hicolor/256x256/apps/varnello.png", "share/man/man6/varnello.6.gz"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }
    const std::string binary = readFile((prefix / "bin/varnello").string());
    EXPECT_EQ(binary.find((source / "resources").string()), std::string::npos)
        << "the program names the source tree";

    // Run from a folder with nothing of the game in it.
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(elsewhere);
    auto run = runProgram({(prefix / "bin/varnello").string(), "--headless", "--frames", "90",
                           "--profile", "p.sqlite", "--screenshot", "home.png", "--verbose"},
                          "", elsewhere.string());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("resources: " + (prefix / "share/varnello").string()), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "home.png"));
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "p.sqlite"));

    // Without the verbose log a normal start prints nothing at all.
    auto quiet = runProgram({(prefix / "bin/varnello").string(), "--headless", "--frames", "90",
                             "--profile", "p.sqlite"},
                            "", elsewhere.string());
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(withoutLeakSummary(quiet.err), "");
    fs::remove_all(scratch);
}

}  // namespace
