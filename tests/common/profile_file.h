// The profile file against a process that ends badly: a fixture with a fresh folder for
// the file, a child process killed at a chosen moment of its work, and a full disk as a
// child process sees it. POSIX only (fork, pipes, resource limits).
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_common {

// Each test gets a fresh folder under /tmp, removed after it, with path_ naming the
// profile file "profile.db" in it (not created).
class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/varnello-profile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/profile.db";
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    std::string dir_, path_;
};

// Forks a child that runs work(ready) and never returns from it on its own: work calls
// ready() once it has done enough for a kill to mean something (later calls do nothing)
// and goes on for ever. The parent waits for that call, lets the child run delayUs
// microseconds more, kills it with SIGKILL and reaps it. Returns false when the child
// could not be started or ended before calling ready(); the child is reaped either way.
template <class Work>
bool kill_while_working(Work work, useconds_t delayUs) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (pid == 0) {
        close(ready[0]);
        bool told = false;
        auto tell = [&] {
            if (told) return;
            char c = 1;
            if (write(ready[1], &c, 1) != 1) _exit(2);
            told = true;
        };
        work(tell);
        _exit(0);
    }
    close(ready[1]);
    char c;
    const bool started = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (started) usleep(delayUs);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return started;
}

// For a child process only: from now on no file may grow past `bytes`, as on a full disk.
// The kernel's signal for such a write (SIGXFSZ) is left as it is, so a process that does
// not ignore it dies as the game would: the game's host ignores it itself, and the fault
// tables in tests/reliability check that on the real binary. A test of the store alone
// that wants the EFBIG a host would see calls ignore_file_size_signal() as well.
inline void limit_file_size(rlim_t bytes) {
    rlimit lim{0, 0};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
}

// What the game's host does at start: a write past the limit fails with EFBIG instead of
// killing the process.
inline void ignore_file_size_signal() {
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace test_common
