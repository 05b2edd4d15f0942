// `cmake --install` into a scratch prefix, then the installed program run from another
// folder: it must find its resources under the prefix, never in the build or source tree.
// And the Debian package, which lintian must pass without an error or a warning.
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
    // The build tree is taken to be the folder of the tested binary, and the source tree lies two
    // levels above the test data. Moving either one breaks the paths derived here.
    const fs::path build = fs::path(VARNELLO_BINARY).parent_path();
    const fs::path source = fs::path(VARNELLO_TEST_DATA).parent_path().parent_path();
    const fs::path scratch = freshDirectory("install");
    const fs::path prefix = scratch / "usr";
    // Stripping takes out the debug information, so the path search below sees what the program
    // itself carries.
    auto install = runProgram({"/usr/bin/env", "cmake", "--install", build.string(), "--prefix",
                               prefix.string(), "--strip"});
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    // Paths are relative to the prefix. Each is an EXPECT, so one run reports all the files that
    // are missing and not just the first.
    for (const char* file :
         {"games/varnello", "share/varnello/char.plist", "share/varnello/icon.png",
          "share/varnello/sound/button.mp3", "share/applications/com.varnello.game.desktop",
          "share/metainfo/com.varnello.game.metainfo.xml",
          "share/icons/hicolor/16x16/apps/varnello.png",
          "share/icons/hicolor/256x256/apps/varnello.png", "share/man/man6/varnello.6.gz",
          "share/doc/varnello/copyright", "share/doc/varnello/changelog.gz",
          "share/lintian/overrides/varnello"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }
    const std::string binary = readFile((prefix / "games/varnello").string());
    // A source path built into the program could let the run below find its resources on this
    // machine and still fail on another.
    EXPECT_EQ(binary.find((source / "resources").string()), std::string::npos)
        << "the program names the source tree";

    // Run from a folder with nothing of the game in it.
    const fs::path elsewhere = scratch / "elsewhere";
    // This becomes the working folder of both runs, so the relative names p.sqlite and home.png
    // must turn up in it.
    fs::create_directories(elsewhere);
    auto run = runProgram({(prefix / "games/varnello").string(), "--headless", "--frames", "90",
                           "--profile", "p.sqlite", "--screenshot", "home.png", "--verbose"},
                          "", elsewhere.string());
    ASSERT_EQ(run.status, 0) << run.err;
    // The log has to name the folder under the prefix; a clean exit alone would not tell which
    // resources were used.
    EXPECT_NE(run.err.find("resources: " + (prefix / "share/varnello").string()), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "home.png"));
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "p.sqlite"));

    // Without the verbose log a normal start prints nothing at all.
    auto quiet = runProgram({(prefix / "games/varnello").string(), "--headless", "--frames", "90",
                             "--profile", "p.sqlite"},
                            "", elsewhere.string());
    // The profile is the one the first run left behind, so this is a start on existing data.
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(withoutLeakSummary(quiet.err), "");
    // A failed ASSERT returns before this line, and the scratch folder then stays on disk.
    fs::remove_all(scratch);
}

// Goes through a shell because command is a shell builtin. The name is pasted in unquoted, so
// callers must pass a plain word.
bool onPath(const char* program) {
    return runProgram({"/bin/sh", "-c", std::string("command -v ") + program}).status == 0;
}

TEST(Install, TheDebianPackageIsCleanForLintian) {
    // A missing tool fails the test instead of skipping it, so the package cannot go unchecked
    // unnoticed.
    for (const char* tool : {"lintian", "desktop-file-validate", "appstreamcli", "dpkg-deb"})
        ASSERT_TRUE(onPath(tool)) << tool << " is missing (scripts/install-deps.sh installs it)";
    const fs::path build = fs::path(VARNELLO_BINARY).parent_path();
    const fs::path source = fs::path(VARNELLO_TEST_DATA).parent_path().parent_path();
    const fs::path scratch = freshDirectory("package");
    // Packs from the configuration in the build tree, but -B sends the package to the scratch
    // folder, where the search below expects it.
    auto pack = runProgram({"/usr/bin/env", "cpack", "-G", "DEB", "--config",
                            (build / "CPackConfig.cmake").string(), "-B", scratch.string()});
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    // Stays empty if cpack wrote no package, which the assert after the loop catches. Subfolders
    // are not searched.
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(scratch))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << pack.out;

    // Information and pedantic tags are printed as well, but errors and warnings alone decide the
    // exit status.
    auto lint = runProgram({"/usr/bin/env", "lintian", "-EviIL", "+pedantic", "--fail-on",
                            "error,warning", deb.string()});
    EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
    // The added line break lets a tag on the very first line match too, while the same letters in
    // the middle of a line do not.
    for (const char* level : {"\nE: ", "\nW: "})
        EXPECT_EQ(("\n" + lint.out).find(level), std::string::npos) << lint.out;

    auto control = runProgram({"/usr/bin/env", "dpkg-deb", "--field", deb.string()});
    ASSERT_EQ(control.status, 0) << control.err;
    EXPECT_NE(control.out.find("Section: games"), std::string::npos) << control.out;
    // No address is configured in this build: the package names no home page.
    if (std::string(VARNELLO_PROJECT_URL).empty()) {
        // With an address configured the field may be there, and its value is not looked at.
        EXPECT_EQ(control.out.find("Homepage:"), std::string::npos) << control.out;
    }

    auto desktop = runProgram({"/usr/bin/env", "desktop-file-validate",
                               (source / "packaging/com.varnello.game.desktop").string()});
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    // The validator can print a warning and still exit with 0, so its output has to be empty as
    // well.
    EXPECT_EQ(desktop.out, "");
    // This file comes from the build tree, unlike the desktop file from the source tree. Without
    // the network option the result would depend on whether links can be reached.
    auto metainfo = runProgram({"/usr/bin/env", "appstreamcli", "validate", "--no-net",
                                (build / "com.varnello.game.metainfo.xml").string()});
    EXPECT_EQ(metainfo.status, 0) << metainfo.out << metainfo.err;
    fs::remove_all(scratch);
}

}  // namespace
