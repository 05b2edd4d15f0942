/*
 * Runs a program as a child process with its standard streams tied to files in a temporary
 * directory, waits for it to end, and returns its exit status and output. runVarnello only puts
 * the binary's path before the arguments and hands over to runProgram.
 */
#include "run_binary.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace hosttest {
namespace fs = std::filesystem;

std::string withoutLeakSummary(const std::string& err) {
    size_t at = err.find("Suppressions used:");
    if (at == std::string::npos) return err;
    // Finds the dashes above the marker, then cuts at the start of their line. If no newline
    // precedes them, npos + 1 wraps to 0 and the result is empty.
    size_t start = err.rfind("-----", at);
    return err.substr(0, start == std::string::npos ? at : err.rfind('\n', start) + 1);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string freshDirectory(const std::string& name) {
    fs::path dir =
        fs::temp_directory_path() / ("varnello-cli-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

RunResult runVarnello(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv{VARNELLO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, input);
}

RunResult runProgram(std::vector<std::string> argv, const std::string& input,
                     const std::string& workingDirectory) {
    // The name is the same for every call in this process, so calls must not overlap.
    std::string dir = freshDirectory("io");
    std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
    writeFile(in, input);

    // Holds pointers into argv's strings, which must stay unchanged until the spawn; the list has
    // to end in a null pointer.
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&files, workingDirectory.c_str());
    // Changes this process's own environment, which the child receives through environ.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RunResult r;
    pid_t pid = 0;
    if (posix_spawn(&pid, cargv[0], &files, nullptr, cargv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by signal 9 yields 137. If the spawn fails, status stays -1.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&files);
    r.out = readFile(out);
    r.err = readFile(err);
    fs::remove_all(dir);
    return r;
}

}  // namespace hosttest
