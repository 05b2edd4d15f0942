/*
 * Works out the paths of the profile, its leaderboard and the resource folder from the
 * environment, the password database and the place of the running program. These lookups create
 * nothing and answer a miss with an empty or fallback string; ensureParentDirectory() is the one
 * function that changes the disk.
 */
#include "paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace host {
namespace {

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

}  // namespace

std::string defaultProfilePath() {
    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path base =
        xdg && xdg[0] == '/' ? fs::path(xdg) : fs::path(homeDirectory()) / ".local" / "share";
    return (base / "varnello" / "profile.sqlite").string();
}

// The marker goes before the extension, so "p.db" gives "p.leaderboard.db" and a bare "p" gives
// "p.leaderboard.sqlite".
std::string leaderboardPathFor(const std::string& profilePath) {
    if (profilePath.empty() || profilePath == ":memory:") return "";
    fs::path p(profilePath);
    std::string name = p.stem().string() + ".leaderboard" +
                       (p.has_extension() ? p.extension().string() : std::string(".sqlite"));
    return (p.parent_path() / name).string();
}

std::string programDirectory() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

// A non-empty environment value wins unchecked; only the built-in candidates must hold the
// catalogue.
std::string findResourceDir(const std::string& programDir, const char* environment) {
    if (environment && *environment) return environment;
    if (programDir.empty()) return "";
    fs::path dir(programDir);
    for (fs::path candidate :
         {dir / ".." / "share" / "varnello", dir / "resources", dir / ".." / "resources"}) {
        std::error_code ec;
        // With ec passed, a candidate that cannot be examined counts as a miss instead of
        // throwing.
        if (fs::is_regular_file(candidate / "char.plist", ec))
            return candidate.lexically_normal().string();
    }
    return "";
}

std::string defaultResourceDir() {
    return findResourceDir(programDirectory(), std::getenv("VARNELLO_RESOURCES"));
}

bool ensureParentDirectory(const std::string& file, std::string& error) {
    fs::path dir = fs::path(file).parent_path();
    if (dir.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    fs::create_directories(dir, ec);
    // Another process may have made the folder in the meantime, so an error counts only if the
    // folder is still absent.
    if (ec && !fs::is_directory(dir)) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    // The profile is the player's own: the folder made for it is theirs alone.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return true;
}

}  // namespace host
