/*
 * Puts a pass-through layer over SQLite's default file layer and copies the files of one folder
 * into the browser's storage. Opening restores the folder, then registers the layer as the
 * default, so it has to come before the first database is opened. From then on reads, writes and
 * locks go straight to the base layer, a sync also stores the whole file, and a delete also drops
 * its copies. A separate step decides which profile the page's options may act on.
 */
#include "durable_store.h"

#include <emscripten.h>
#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace web {
namespace {

// The storage key of a file is this prefix and its path (localStorage), or its path
// (IndexedDB, durable_store.js). durable_store.js has restored the folder before main();
// without it (a page built before it), the localStorage copies are restored here.
// A file renamed in the folder (a damaged profile moved aside) takes its copies along.
// JavaScript, which clang-format would break (regular expressions, ===).
// clang-format off
EM_JS(void, restoreFiles, (const char* folder), {
    var dir = UTF8ToString(folder);
    var S = Module.varnelloStorage;
    try { FS.mkdir(dir); } catch (e) {}
    if (!S || !S.restored) {
        var prefix = "varnello:" + dir + "/";
        // The keys are gathered before the loop below, which adds and removes items: changing
        // localStorage while walking it by index could shift the indexes and skip keys.
        var keys = [];
        for (var i = 0; i < localStorage.length; ++i) keys.push(localStorage.key(i));
        keys.forEach(function(key) {
            if (key.indexOf(prefix) != 0 || /[.]unreadable$/.test(key)) return;
            var text = localStorage.getItem(key);
            try {
                var bin = atob(text);
                var bytes = new Uint8Array(bin.length);
                for (var k = 0; k < bin.length; ++k) bytes[k] = bin.charCodeAt(k);
                FS.writeFile(key.substring("varnello:".length), bytes);
            } catch (e) {
                console.warn("the browser's copy of " + key.substring(9) + " is unreadable (" +
                             e + "); it is kept as " + key + ".unreadable");
                try {
                    // The set-aside copy is written before the original is removed, so when
                    // storage refuses it the original stays.
                    localStorage.setItem(key + ".unreadable", text);
                    localStorage.removeItem(key);
                } catch (e2) {}
            }
        });
    }
    var rename = FS.rename;
    FS.rename = function(from, to) {
        rename(from, to);
        if (from.indexOf(dir + "/") != 0 || to.indexOf(dir + "/") != 0) return;
        if (S) S.rename(from, to);
        var text = localStorage.getItem("varnello:" + from);
        if (text === null) return;
        try {
            localStorage.setItem("varnello:" + to, text);
            localStorage.removeItem("varnello:" + from);
            var gen = localStorage.getItem("varnello-gen:" + from);
            if (gen !== null) localStorage.setItem("varnello-gen:" + to, gen);
            localStorage.removeItem("varnello-gen:" + from);
        } catch (e) {
            console.warn("cannot keep " + to + " in the browser's storage: " + e);
        }
    };
});

// 0 when the file's copy is kept: queued for IndexedDB (which counts it as saved once
// committed), or written to localStorage where IndexedDB is missing; 2 when it is not, for
// the browser's storage is full (its quota), 1 for another reason.
EM_JS(int, storeFile, (const char* path), {
    var p = UTF8ToString(path);
    var S = Module.varnelloStorage;
    try {
        var bytes = FS.readFile(p);
        // One number marks both copies of this save and rises with each save, so the newer of two
        // copies can be told. Without the IndexedDB side it is 0.
        var gen = S ? ++S.gen : 0;
        var queued = S ? S.put(p, bytes, gen) : false;
        var kept = false, full = false;
        try {
            var parts = [];
            // Each byte becomes an argument of fromCharCode, and engines limit how many a call may
            // take, hence slices of 32768: a file of 70000 bytes gives three. They are joined
            // before btoa so that the text is a single base64 run, which atob can read back.
            for (var i = 0; i < bytes.length; i += 0x8000)
                parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
            localStorage.setItem("varnello:" + p, btoa(parts.join("")));
            localStorage.setItem("varnello-gen:" + p, String(gen));
            kept = true;
        } catch (e) {
            full = e && (e.name === "QuotaExceededError" || e.name === "NS_ERROR_DOM_QUOTA_REACHED");
            if (!queued) console.warn("cannot keep " + p + " in the browser's storage: " + e);
        }
        // One copy is enough for success: a full localStorage still gives 0 when the file was
        // queued for IndexedDB.
        return kept || queued ? 0 : full ? 2 : 1;
    } catch (e) {
        console.warn("cannot keep " + p + " in the browser's storage: " + e);
        return 1;
    }
});

EM_JS(void, dropFile, (const char* path), {
    var p = UTF8ToString(path);
    if (Module.varnelloStorage) Module.varnelloStorage.remove(p);
    try {
        localStorage.removeItem("varnello:" + p);
        localStorage.removeItem("varnello-gen:" + p);
    } catch (e) {}
});

// 1 while the last copy IndexedDB was given failed (the quota, the disk).
EM_JS(int, durableFailing, (), {
    var S = Module.varnelloStorage;
    return S && S.failed ? 1 : 0;
});
// clang-format on

std::string gFolder;  // with its trailing '/'
sqlite3_vfs* gBase = nullptr;
sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;

// SQLite allocates this as one block of szOsFile bytes and hands it round as a sqlite3_file*. The
// casts here rely on base being the first member, and xOpen on the base layer's own file following
// directly.
struct File {
    sqlite3_file base;   // gMethods
    sqlite3_file* real;  // the base layer's file, right after this struct
    char path[512];      // "" for a file that is not kept
};

// The trailing '/' in gFolder keeps a sibling such as "/database/a" from matching the folder
// "/data". The length test leaves room for the final zero, so the strcpy in xOpen fits: 511
// characters at most. SQLite passes a null name for temporary files, which are not kept.
bool kept(const char* path) {
    return path && std::strncmp(path, gFolder.c_str(), gFolder.size()) == 0 &&
           std::strlen(path) < sizeof(File::path);
}

sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

int xClose(sqlite3_file* f) {
    int rc = real(f)->pMethods->xClose(real(f));
    f->pMethods = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return real(f)->pMethods->xRead(real(f), buf, n, off);
}
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    return real(f)->pMethods->xWrite(real(f), buf, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return real(f)->pMethods->xTruncate(real(f), size);
}
// A failed base sync is returned as it is, with no copy taken. storeFile's 2 becomes SQLITE_FULL
// and its 1 an I/O error, so SQLite can tell a full storage from other trouble.
int xSync(sqlite3_file* f, int flags) {
    int rc = real(f)->pMethods->xSync(real(f), flags);
    File* file = reinterpret_cast<File*>(f);
    if (rc == SQLITE_OK && file->path[0]) {
        int stored = storeFile(file->path);
        if (stored != 0) rc = stored == 2 ? SQLITE_FULL : SQLITE_IOERR_FSYNC;
    }
    return rc;
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int xLock(sqlite3_file* f, int lock) {
    return real(f)->pMethods->xLock(real(f), lock);
}
int xUnlock(sqlite3_file* f, int lock) {
    return real(f)->pMethods->xUnlock(real(f), lock);
}
int xCheckReservedLock(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->path[0] = 0;
    int rc = gBase->xOpen(gBase, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A null pMethods tells SQLite that the open failed and that xClose must not be called.
        f->pMethods = nullptr;
        return rc;
    }
    if (kept(name)) std::strcpy(file->path, name);
    f->pMethods = &gMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    int rc = gBase->xDelete(gBase, name, syncDir);
    // By default SQLite commits by deleting the rollback journal, so a journal copy left in
    // storage could come back at the next start and undo the finished commit. A file already
    // absent counts as deleted too, since a copy of it may still be stored.
    if ((rc == SQLITE_OK || rc == SQLITE_IOERR_DELETE_NOENT) && kept(name)) dropFile(name);
    return rc;
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return gBase->xAccess(gBase, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return gBase->xFullPathname(gBase, name, n, out);
}
int xRandomness(sqlite3_vfs*, int n, char* out) {
    return gBase->xRandomness(gBase, n, out);
}
int xSleep(sqlite3_vfs*, int us) {
    return gBase->xSleep(gBase, us);
}
int xCurrentTime(sqlite3_vfs*, double* t) {
    return gBase->xCurrentTime(gBase, t);
}
int xGetLastError(sqlite3_vfs*, int n, char* out) {
    return gBase->xGetLastError(gBase, n, out);
}

}  // namespace

bool openDurableStore(const std::string& folder, std::string& error) {
    if (gBase) return true;
    gFolder = folder + "/";
    restoreFiles(folder.c_str());
    // The base layer is looked up before gVfs becomes the default; afterwards the lookup would
    // return gVfs itself, and its calls would go round in a circle.
    if (sqlite3_initialize() != SQLITE_OK || !(gBase = sqlite3_vfs_find(nullptr))) {
        error = "SQLite cannot start";
        return false;
    }
    gMethods = {};
    gMethods.iVersion = 1;  // no shared memory: no write-ahead log
    gMethods.xClose = xClose;
    gMethods.xRead = xRead;
    gMethods.xWrite = xWrite;
    gMethods.xTruncate = xTruncate;
    gMethods.xSync = xSync;
    gMethods.xFileSize = xFileSize;
    gMethods.xLock = xLock;
    gMethods.xUnlock = xUnlock;
    gMethods.xCheckReservedLock = xCheckReservedLock;
    gMethods.xFileControl = xFileControl;
    gMethods.xSectorSize = xSectorSize;
    gMethods.xDeviceCharacteristics = xDeviceCharacteristics;

    gVfs = {};
    gVfs.iVersion = 1;
    // On 32-bit WebAssembly the first part is 4 + 4 + 512 = 520 bytes; the base layer's file takes
    // the rest.
    gVfs.szOsFile = static_cast<int>(sizeof(File)) + gBase->szOsFile;
    gVfs.mxPathname = gBase->mxPathname;
    gVfs.zName = "varnello-durable";
    gVfs.xOpen = xOpen;
    gVfs.xDelete = xDelete;
    gVfs.xAccess = xAccess;
    gVfs.xFullPathname = xFullPathname;
    gVfs.xDlOpen = nullptr;
    gVfs.xRandomness = xRandomness;
    gVfs.xSleep = xSleep;
    gVfs.xCurrentTime = xCurrentTime;
    gVfs.xGetLastError = xGetLastError;
    // The 1 makes this the default layer, so databases opened without naming one use it. SQLite
    // keeps the pointer, which is why gVfs and gMethods have to outlive this call.
    if (sqlite3_vfs_register(&gVfs, 1) != SQLITE_OK) {
        error = "SQLite refuses the browser storage layer";
        return false;
    }
    return true;
}

void watchDurableStore(eng::SettingsStore& store) {
    store.setSaveProbe(
        [] { return durableFailing() ? eng::SaveProblem::DiskFull : eng::SaveProblem::None; });
}

std::string limitToTestProfile(host::Options& o, const std::string& folder,
                               const std::string& playerProfile) {
    const bool writes = !o.sets.empty() || o.autoplay || o.autoplayChallenge.has_value();
    const std::string name = o.profile;
    // With only letters, digits, '-' and '_' allowed, a name cannot hold a '/' or '.' and so
    // cannot lead out of the folder. For the folder "/data", "demo" gives
    // "/data/test-demo.sqlite", while "a/b" is refused.
    bool named = !name.empty() && name.size() <= 40 && name != "profile";
    for (char c : name)
        named = named && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
    if (named) {
        o.profile = folder + "/test-" + name + ".sqlite";
        return "";
    }
    o.profile = playerProfile;
    std::string note;
    if (!name.empty())
        note =
            "?profile= takes a test profile's name (letters, digits, - and _); the "
            "player's own profile is played";
    // This note replaces the one about the name, for the caller gets a single line.
    if (writes) {
        o.sets.clear();
        o.autoplay = o.autoplayTour = o.autoplayContinue = false;
        o.autoplayChallenge.reset();
        note =
            "?set and the built-in players act only on a test profile (?profile=NAME); "
            "ignored, the player's own profile is played";
    }
    return note;
}

}  // namespace web
