// Where the host keeps its files on the desktop.
#pragma once

#include <string>

namespace host {

// $XDG_DATA_HOME/varnello/profile.sqlite, else ~/.local/share/varnello/profile.sqlite.
std::string defaultProfilePath();

// The local leaderboard file beside a profile: "dir/profile.sqlite" gives
// "dir/profile.leaderboard.sqlite". An in-memory profile ("" or ":memory:") gives "".
std::string leaderboardPathFor(const std::string& profilePath);

// Creates the directory that will hold `file` (and its parents). False, with `error` set,
// when it cannot.
bool ensureParentDirectory(const std::string& file, std::string& error);

}  // namespace host
