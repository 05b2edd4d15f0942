/*
 * Works out the size and place of the window from plain rectangles, without touching a display.
 * One scale-down step that keeps the proportions serves both the smallest allowed size and the
 * opening size. Placement takes its size from the caller and uses only the position of the saved
 * rectangle, whose four numbers are read from and written to the settings store.
 */
#include "window_geometry.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

constexpr const char* kX = "window_x";
constexpr const char* kY = "window_y";
constexpr const char* kW = "window_w";
constexpr const char* kH = "window_h";

bool contains(const WindowRect& area, int x, int y) {
    return x >= area.x && y >= area.y && x < area.x + area.w && y < area.y + area.h;
}

}  // namespace

WindowRect fitToArea(int w, int h, const WindowRect& usable) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    int roomW = std::max(usable.w, 1), roomH = std::max(usable.h - kTitleBarRoom, 1);
    // The 1.0 keeps a window that already fits at its own size. For example, 432 x 768 in a usable
    // 1000 x 640 has 600 of height left, so k is 0.78125 and the result 337 x 600.
    double k = std::min({1.0, double(roomW) / w, double(roomH) / h});
    WindowRect r;
    r.w = std::max(1, int(std::floor(w * k)));
    r.h = std::max(1, int(std::floor(h * k)));
    return r;
}

WindowRect minimumWindow(float scale, const WindowRect& usable) {
    scale = std::max(scale, 1.0f);
    int w = int(std::lround(kMinimumWidth * scale)), h = int(std::lround(kMinimumHeight * scale));
    if (usable.w <= 0 || usable.h <= 0) return {0, 0, w, h};
    return fitToArea(w, h, usable);
}

std::optional<WindowRect> savedWindow(eng::SettingsStore& store) {
    WindowRect r{store.getInt(kX), store.getInt(kY), store.getInt(kW), store.getInt(kH)};
    if (r.w <= 0 || r.h <= 0) return std::nullopt;
    return r;
}

void saveWindow(eng::SettingsStore& store, const WindowRect& r) {
    if (r.w <= 0 || r.h <= 0) return;
    store.setInt(kX, r.x);
    store.setInt(kY, r.y);
    store.setInt(kW, r.w);
    store.setInt(kH, r.h);
}

Placement placeWindow(int wantW, int wantH, const std::optional<WindowRect>& saved,
                      const std::vector<WindowRect>& usableAreas) {
    Placement p;
    if (usableAreas.empty()) {
        p.size = {0, 0, std::max(wantW, 1), std::max(wantH, 1)};
        if (saved) p.x = saved->x, p.y = saved->y;
        return p;
    }
    if (saved) {
        for (const WindowRect& area : usableAreas) {
            if (!contains(area, saved->x, saved->y)) continue;
            p.size = fitToArea(wantW, wantH, area);
            // Keep the whole window on that display.
            int right = area.x + area.w - p.size.w, bottom = area.y + area.h - p.size.h;
            // On an area 1920 wide at x 0, a 432 wide window saved at x 1700 moves to 1488. The
            // inner max keeps std::clamp's bounds in order.
            p.x = std::clamp(saved->x, area.x, std::max(area.x, right));
            p.y = std::clamp(saved->y, area.y, std::max(area.y, bottom));
            return p;
        }
    }
    p.size = fitToArea(wantW, wantH, usableAreas.front());
    return p;
}

}  // namespace host
