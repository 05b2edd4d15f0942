#include "console.h"

#include <chipmunk/chipmunk.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace host {
namespace {

// Debian's Chipmunk is built with its debug checks on, and prints a two-line banner on
// standard output when the first space is made in the process. Making that first space
// here, with standard output pointed at /dev/null, spends the banner where nobody sees it.
void spendPhysicsBanner() {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || null < 0) {
        if (saved >= 0) close(saved);
        if (null >= 0) close(null);
        return;
    }
    dup2(null, STDOUT_FILENO);
    close(null);
    cpSpaceFree(cpSpaceNew());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

// ALSA prints its own lines on standard error while SDL looks for a sound device, eight
// of them on a machine with none. The game says what matters itself (one line of the
// verbose log when there is no sound), so ALSA's handler is set to say nothing. The
// library is the one SDL loads later; it stays loaded, and the handler with it.
#ifndef __EMSCRIPTEN__  // the browser has no ALSA, and no dlopen without dynamic linking
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

void silenceAlsa() {
#ifndef __EMSCRIPTEN__
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;  // no ALSA here: nothing to silence
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(quietAlsa);
#endif
}

}  // namespace

bool verboseFromEnvironment() {
    const char* v = std::getenv("VARNELLO_LOG");
    return v && *v && std::strcmp(v, "0") != 0 && std::strcmp(v, "error") != 0;
}

void setUpConsole(bool verbose) {
    eng::setLogVerbose(verbose);
    spendPhysicsBanner();
    silenceAlsa();
}

}  // namespace host
