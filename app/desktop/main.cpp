// The desktop host's entry point: everything happens in runCommandLine.
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return host::runCommandLine(args);
}
