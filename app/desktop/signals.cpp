#include "signals.h"

#include <csignal>

namespace host {
namespace {

volatile std::sig_atomic_t gSignal = 0;

void onQuitSignal(int sig) {
    gSignal = sig;
    std::signal(sig, SIG_DFL);  // a second one is not caught
}

}  // namespace

void catchQuitSignals() {
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // a blocking wait returns early (EINTR) and sees the signal
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

int quitSignal() {
    return gSignal;
}

int statusAfterSignal(int status) {
    return gSignal ? 128 + gSignal : status;
}

}  // namespace host
