// Files that outlive the page: every SQLite file under one folder (the profile and the
// local leaderboards) is kept in the browser's localStorage as well as in memory.
//
// A wrapper around SQLite's own file layer copies a file whole into localStorage each time
// SQLite syncs it, and drops the copy when SQLite deletes the file. localStorage writes
// synchronously, so when a commit (the profile's flush) returns, it survives a reload and a
// closed tab; a copy that cannot be stored (storage full or forbidden) fails the sync, and
// with it the commit. At start the copies are written back into the folder.
//
// The wrapper has no shared memory, so SQLite keeps a rollback journal there in place of a
// write-ahead log: a commit cut off half way is rolled back from the journal at the next
// start, as on a disk.
#pragma once

#include <string>

namespace web {

// Restores the folder's files from storage and makes the wrapper SQLite's default file
// layer. False with `error` set when SQLite refuses it.
bool openDurableStore(const std::string& folder, std::string& error);

}  // namespace web
