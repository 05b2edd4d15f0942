// How much larger than a plain display this one draws: the desktop's own scale setting,
// which a high-density screen has (2 on a 3840 x 2160 screen at 192 dpi). The window's
// default and minimum sizes are multiplied by it.
#pragma once

#include <string>

namespace host {

// From GDK_SCALE (a whole factor, GTK's) when it is set, else from the X resources'
// Xft.dpi against the plain 96; 1 when neither says. Within 1 to 4.
float scaleFromSettings(const char* gdkScale, const std::string& xResources);

// The running display's scale: the environment and, on X11, the X server's resources.
float displayScale();

}  // namespace host
