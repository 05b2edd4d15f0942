// Prints the man page's OPTIONS entries from the program's own options table, so the man
// page and --help never disagree (packaging/make_man.cmake puts them in place).
#include <cstdio>

#include "options.h"

int main() {
    std::fputs(host::manPageOptions().c_str(), stdout);
    return 0;
}
