#include "platform/log.h"

#include <cstdarg>
#include <cstdio>

namespace eng {

void logLine(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void EventLog::addSound(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    sounds.push_back(s);
}

void EventLog::addVideoRequest(const std::string& s) {
    std::lock_guard<std::mutex> lock(mutex);
    videoRequests.push_back(s);
}

}  // namespace eng
