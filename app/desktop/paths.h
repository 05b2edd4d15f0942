// Where the host keeps its files on the desktop.
#pragma once

#include <string>

namespace host {

// $XDG_DATA_HOME/varnello/profile.sqlite, else ~/.local/share/varnello/profile.sqlite.
std::string defaultProfilePath();

// The local leaderboard file beside a profile: "dir/profile.sqlite" gives
// "dir/profile.leaderboard.sqlite". An in-memory profile ("" or ":memory:") gives "".
std::string leaderboardPathFor(const std::string& profilePath);

// The resource root when no --resources is given: $VARNELLO_RESOURCES when set, else the
// first of these beside the running program that holds the catalogue "char.plist":
// ../share/varnello (installed), resources (the build folder), ../resources (a test
// program one folder down). "" when none does.
std::string defaultResourceDir();
// The same search from a given program folder and environment value (for tests).
std::string findResourceDir(const std::string& programDir, const char* environment);
// The folder of the running program ("" when it cannot be read).
std::string programDirectory();

// Creates the directory that will hold `file` (and its parents). False, with `error` set,
// when it cannot.
bool ensureParentDirectory(const std::string& file, std::string& error);

}  // namespace host
