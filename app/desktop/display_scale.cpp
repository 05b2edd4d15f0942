/*
 * Turns the desktop's scale settings, read as plain text from the environment and the X server,
 * into one factor, with the parsing kept apart from the lookups.
 */
#include "display_scale.h"

#include <SDL_video.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#ifdef VARNELLO_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace host {
namespace {

constexpr float kPlainDpi = 96, kMaxScale = 4;

float clampScale(float s) {
    return std::clamp(s, 1.0f, kMaxScale);
}

std::string xResources() {
    std::string text;
#ifdef VARNELLO_HAVE_X11
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return text;
    if (Display* d = XOpenDisplay(nullptr)) {
        // The string belongs to the connection, so it is copied before XCloseDisplay frees it.
        if (const char* r = XResourceManagerString(d)) text = r;
        XCloseDisplay(d);
    }
#endif
    return text;
}

}  // namespace

float scaleFromSettings(const char* gdkScale, const std::string& resources) {
    if (gdkScale && *gdkScale) {
        char* end = nullptr;
        long n = std::strtol(gdkScale, &end, 10);
        // The whole value must be a number: "2" gives 2 and "9" is held to 4, but "1.5" stops at
        // the dot and leaves the choice to the resources, where 144 dpi gives 144 / 96 = 1.5.
        if (end && *end == '\0' && n >= 1) return clampScale(static_cast<float>(n));
    }
    std::istringstream lines(resources);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Xft.dpi:", 0) != 0) continue;
        float dpi = std::strtof(line.c_str() + 8, nullptr);
        if (dpi > 0) return clampScale(dpi / kPlainDpi);
    }
    return 1;
}

float displayScale() {
    return scaleFromSettings(std::getenv("GDK_SCALE"), xResources());
}

}  // namespace host
