// Where the window opens: the size asked for (or the one the player left), shrunk to fit
// the usable part of the display with its portrait shape kept, at the place the player
// left it when that place is still on a display. Pure functions, so they test without one.
#pragma once

#include <optional>
#include <vector>

#include "platform/store.h"

namespace host {

struct WindowRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Room kept above the window for the window manager's title bar, in points.
constexpr int kTitleBarRoom = 40;

// w x h scaled down (never up) to fit `usable` less the title bar room, keeping w : h.
// At least 1 x 1.
WindowRect fitToArea(int w, int h, const WindowRect& usable);

// The smallest size the player may give the window: a field whose buttons stay big
// enough to hit, kMinimumWidth x kMinimumHeight points times the display's scale, fitted to
// `usable` (when it has a size) with the portrait shape kept.
constexpr int kMinimumWidth = 216, kMinimumHeight = 384;
WindowRect minimumWindow(float scale, const WindowRect& usable);

// The window the player left, as kept in the profile ("window_x", "window_y",
// "window_w", "window_h"; points). Nothing when none is kept.
std::optional<WindowRect> savedWindow(eng::SettingsStore& store);
// Keeps it (no flush: the profile is flushed at quit).
void saveWindow(eng::SettingsStore& store, const WindowRect& r);

// Where to open: `wanted` (size) at the saved place if that place's top-left corner lies
// on one of the displays' usable areas, fitted to that area; else fitted to the first
// area and centred in it. x and y are left unset (nullopt) when centring.
struct Placement {
    WindowRect size;          // w and h
    std::optional<int> x, y;  // top-left in desktop coordinates, or centred
};
Placement placeWindow(int wantW, int wantH, const std::optional<WindowRect>& saved,
                      const std::vector<WindowRect>& usableAreas);

}  // namespace host
