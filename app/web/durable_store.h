// Files that outlive the page: every SQLite file under one folder (the profile and the
// local leaderboards) is kept in the browser's IndexedDB and localStorage as well as in
// memory (durable_store.js, linked before the game, restores them before main()).
//
// A wrapper around SQLite's own file layer copies a file whole into both each time SQLite
// syncs it, and drops the copies when SQLite deletes the file. The IndexedDB copy is
// written in a transaction of strict durability: once it completes the change outlives a
// browser killed outright (a localStorage write reaches the disk only up to a minute
// later). The localStorage copy is written at once and survives a reload and a closed tab.
// A sync that neither can take (storage full or forbidden) fails, and with it the commit; a
// failed IndexedDB transaction shows the player's "not being saved" notice.
//
// The wrapper has no shared memory, so SQLite keeps a rollback journal there in place of a
// write-ahead log: a commit cut off half way is rolled back from the journal at the next
// start, as on a disk.
#pragma once

#include <string>

#include "../desktop/options.h"
#include "platform/store.h"

namespace web {

// Restores the folder's files from storage and makes the wrapper SQLite's default file
// layer. False with `error` set when SQLite refuses it.
bool openDurableStore(const std::string& folder, std::string& error);

// The store reports a failing browser copy as a full disk (the player's notice).
void watchDurableStore(eng::SettingsStore& store);

// A link can carry the page's options, so the ones that change stored progress (?set, the
// built-in players) act only on a test profile: ?profile=NAME (letters, digits, "-" and
// "_", at most 40) is kept as "<folder>/test-NAME.sqlite", beside and apart from the
// player's own. Without one, or with any other ?profile=, the player's profile is played
// and those options are dropped. What was dropped, in one line, or "".
std::string limitToTestProfile(host::Options& o, const std::string& folder,
                               const std::string& playerProfile);

}  // namespace web
