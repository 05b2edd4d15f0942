// Linked before the game's own code (--pre-js): the profile's folder comes back from the
// browser's storage before main() runs, and copies go to IndexedDB as they are committed.
//
// Every file SQLite syncs under /profile is kept twice (durable_store.cpp): in IndexedDB,
// in a transaction of strict durability (committed to disk before it completes, so it
// outlives a browser killed outright), and in localStorage as before (written at once; the
// browser writes it to disk later, but it survives a reload and a closed tab, and holds the
// profiles of earlier versions). Each copy carries a generation, counted up at every sync;
// at start the newer of the two copies of a file is taken. A change counts as saved once
// its IndexedDB transaction has completed: Module.varnelloStorage.saved() is a promise of
// that moment for everything synced so far, and .failed says why a file's last copy failed
// (null while every file's last copy is kept).
(function() {
  var DIR = "/profile";
  var S = {idb: null, gen: 0, pending: 0, committed: 0, failed: null, failing: {}, waiters: [],
           restored: false};
  Module.varnelloStorage = S;

  function settle() {
    if (S.pending) return;
    var waiting = S.waiters;
    S.waiters = [];
    waiting.forEach(function(resolve) { resolve(S.failed); });
  }

  // Resolves with null once every copy queued so far is committed, or with why one failed.
  S.saved = function() {
    return new Promise(function(resolve) {
      S.waiters.push(resolve);
      settle();
    });
  };

  // Each file's copy fails or is kept on its own: a file whose last copy failed stays failing
  // until a copy of it is committed, or it is deleted (SQLite's journal, deleted once the
  // database is written, must not make a refused database look kept). .failed is the
  // reason of one failing file, null when none is.
  function failing(path, why) {
    if (why) S.failing[path] = why;
    else delete S.failing[path];
    var paths = Object.keys(S.failing);
    S.failed = paths.length ? S.failing[paths[0]] : null;
  }

  function transaction(what, work) {
    if (!S.idb) return false;
    try {
      var tx = S.idb.transaction("files", "readwrite", {durability: "strict"});
      S.pending++;
      work(tx.objectStore("files"));
      tx.oncomplete = function() {
        S.pending--;
        if (what.gen) S.committed = Math.max(S.committed, what.gen);
        if (what.from) {  // a rename takes the file's state along
          var was = S.failing[what.from];
          failing(what.from, null);
          failing(what.path, was);
        } else {
          failing(what.path, null);
        }
        settle();
      };
      tx.onabort = function() {
        S.pending--;
        failing(what.path, String(tx.error || "the transaction was aborted"));
        console.warn("cannot keep " + what.path + " in the browser's storage: " + S.failing[what.path]);
        settle();
      };
      return true;
    } catch (e) {
      failing(what.path, String(e));
      console.warn("cannot keep " + what.path + " in the browser's storage: " + String(e));
      return false;
    }
  }

  // False when IndexedDB cannot take it (none, or refused at once).
  S.put = function(path, bytes, gen) {
    return transaction({path: path, gen: gen}, function(files) {
      files.put({gen: gen, bytes: bytes}, path);
    });
  };
  S.remove = function(path) {
    transaction({path: path}, function(files) { files.delete(path); });
  };
  S.rename = function(from, to) {
    transaction({path: to, from: from}, function(files) {
      var get = files.get(from);
      get.onsuccess = function() {
        if (!get.result) return;
        files.put(get.result, to);
        files.delete(from);
      };
    });
  };

  function decode(text) {
    var bin = atob(text);
    var bytes = new Uint8Array(bin.length);
    for (var k = 0; k < bin.length; ++k) bytes[k] = bin.charCodeAt(k);
    return bytes;
  }

  // A localStorage copy that does not decode is kept aside under its key and
  // ".unreadable" (never dropped), and the file starts afresh unless IndexedDB has it.
  function restore(records) {
    try { FS.mkdir(DIR); } catch (e) {}
    var prefix = "varnello:" + DIR + "/";
    var chosen = {};
    var keys = [];
    try {
      for (var i = 0; i < localStorage.length; ++i) keys.push(localStorage.key(i));
    } catch (e) {}
    keys.forEach(function(key) {
      if (key.indexOf(prefix) != 0 || /[.]unreadable$/.test(key)) return;
      var path = key.substring("varnello:".length);
      var text = localStorage.getItem(key);
      try {
        chosen[path] = {gen: +(localStorage.getItem("varnello-gen:" + path) || 0) || 0,
                        bytes: decode(text)};
      } catch (e) {
        console.warn("the browser's copy of " + path + " is unreadable (" + e +
                     "); it is kept as " + key + ".unreadable");
        try {
          localStorage.setItem(key + ".unreadable", text);
          localStorage.removeItem(key);
        } catch (e2) {}
      }
    });
    Object.keys(records).forEach(function(path) {
      if (!chosen[path] || records[path].gen >= chosen[path].gen) chosen[path] = records[path];
    });
    Object.keys(chosen).forEach(function(path) {
      FS.writeFile(path, chosen[path].bytes);
      S.gen = Math.max(S.gen, chosen[path].gen);
    });
    S.restored = true;
  }

  Module.preRun = [].concat(Module.preRun || []);
  Module.preRun.push(function() {
    addRunDependency("varnello-storage");
    var finished = false;
    function done(records) {
      if (finished) return;
      finished = true;
      restore(records || {});
      removeRunDependency("varnello-storage");
    }
    var open;
    try {
      open = indexedDB.open("varnello", 1);
    } catch (e) {
      console.warn("no IndexedDB (" + e + "); the profile is kept in localStorage only");
      done(null);
      return;
    }
    open.onupgradeneeded = function() { open.result.createObjectStore("files"); };
    open.onerror = function() {
      console.warn("no IndexedDB (" + open.error + "); the profile is kept in localStorage only");
      done(null);
    };
    open.onsuccess = function() {
      S.idb = open.result;
      var records = {};
      try {
        var tx = S.idb.transaction("files", "readonly");
        var cursor = tx.objectStore("files").openCursor();
        cursor.onsuccess = function() {
          var c = cursor.result;
          if (!c) return;
          var v = c.value;
          if (String(c.key).indexOf(DIR + "/") == 0 && v && v.bytes)
            records[c.key] = {gen: +v.gen || 0, bytes: new Uint8Array(v.bytes)};
          c.continue();
        };
        tx.oncomplete = function() { done(records); };
        tx.onabort = function() { done(records); };
      } catch (e) {
        done(records);
      }
    };
  });
})();
