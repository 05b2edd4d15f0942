// Starting the real game binary as a child process, and the files it works on: the
// helpers of the fault tables in this folder.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <rapidjson/document.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace reliability {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void spit(const fs::path& p, const std::string& s) {
    std::ofstream(p, std::ios::binary) << s;
}

// A folder of its own under /tmp, removed when the test ends.
struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/varnello-faults-XXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};

struct Outcome {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
};

// A game started and not yet waited for: its pid and the read end of its standard error.
struct Child {
    pid_t pid = -1;
    int err = -1;
};

// Forks, runs `inChild` (resource limits and the like), and executes the game with the
// arguments; standard error comes back through a pipe (a file-size limit would stop a log
// file too). SIGXFSZ is put back to its default first, so it is the game itself that
// must cope with a file-size limit.
inline Child startGame(const std::vector<std::string>& args,
                       const std::function<void()>& inChild = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_DFL);
        int null = ::open("/dev/null", O_RDWR);
        if (null < 0) _exit(126);
        dup2(null, 0);
        dup2(null, 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (inChild) inChild();
        std::vector<std::string> argv{VARNELLO_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

// Reads the child's standard error to its end and waits for it.
inline Outcome finishGame(Child c) {
    Outcome o;
    char buf[4096];
    for (ssize_t n; (n = read(c.err, buf, sizeof buf)) > 0;) o.err.append(buf, size_t(n));
    close(c.err);
    int status = 0;
    if (c.pid > 0 && waitpid(c.pid, &status, 0) == c.pid)
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

inline Outcome runGame(const std::vector<std::string>& args, const fs::path& /*dir*/,
                       const std::function<void()>& inChild = {}) {
    Child c = startGame(args, inChild);
    if (c.pid < 0) return {};
    return finishGame(c);
}

// For a child: dies of SIGALRM (status 142) if it is still running after `seconds`, so
// a hang fails its test instead of the suite.
inline std::function<void()> withAlarm(std::function<void()> more = {}, unsigned seconds = 30) {
    return [more, seconds] {
        alarm(seconds);
        if (more) more();
    };
}

inline int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// No file of this size can be written past: a full disk as one process sees it.
inline std::function<void()> fileSizeLimit(rlim_t bytes) {
    return [bytes] {
        rlimit lim{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &lim);
    };
}

using Values = std::map<std::string, long long>;

// A profile written the way the game writes it (WAL journal), closed cleanly.
inline void writeProfile(const fs::path& file, const Values& values) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE settings (key TEXT PRIMARY KEY NOT "
                 "NULL, value INTEGER NOT NULL);",
                 nullptr, nullptr, nullptr);
    for (const auto& [k, v] : values) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO settings VALUES (?1, ?2)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, v);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// What the file holds, read with SQLite itself (64 bits, nothing clamped).
inline Values readProfile(const fs::path& file) {
    Values out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &st, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                    sqlite3_column_int64(st, 1);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

inline std::map<std::string, long long> dumpedProfile(const fs::path& dump) {
    std::map<std::string, long long> out;
    rapidjson::Document d;
    std::string text = slurp(dump);
    d.Parse(text.c_str());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("profile")) return out;
    for (const auto& m : d["profile"].GetObject()) out[m.name.GetString()] = m.value.GetInt64();
    return out;
}

inline bool movedAside(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".broken-") != std::string::npos) return true;
    return false;
}

// Folder and file permissions mean nothing to root, so as root the game runs as "nobody"
// on files given to "nobody"; as anyone else it runs as itself.
inline constexpr uid_t kNobody = 65534;
inline void giveAway(const fs::path& p) {
    if (geteuid() != 0) return;
    // (A failure shows in the test that needed the files given away.)
    for (const auto& e : fs::recursive_directory_iterator(p))
        if (lchown(e.path().c_str(), kNobody, kNobody) != 0) continue;
    if (lchown(p.c_str(), kNobody, kNobody) != 0) return;
}
inline std::function<void()> asPlayer() {
    return [] {
        if (geteuid() != 0) return;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    };
}

}  // namespace reliability
