// Runs the built varnello binary with arguments and collects its exit status and output.
#pragma once

#include <string>
#include <vector>

namespace hosttest {

struct RunResult {
    int status = -1;
    std::string out, err;
};

// `input` is fed to standard input. SDL runs on its dummy drivers.
RunResult runVarnello(const std::vector<std::string>& args, const std::string& input = "");
// Any program (argv[0] a path), started in `workingDirectory` ("" = this one's).
RunResult runProgram(std::vector<std::string> argv, const std::string& input = "",
                     const std::string& workingDirectory = "");

// Standard error without the report a sanitizer build's leak checker prints at exit (the
// suppressions it used): that is the checker's output, not the program's.
std::string withoutLeakSummary(const std::string& err);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

// A fresh, empty directory for one test.
std::string freshDirectory(const std::string& name);

}  // namespace hosttest
