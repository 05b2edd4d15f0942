// What the built-in player's endless play and its tour share. Main thread only, like the
// scene they read.
#pragma once

namespace host::autoplay {

// Frames a screen is left alone before its buttons are tapped: its entrance animations
// must be over for a button to take the tap.
constexpr int kOverlaySettle = 45;

}  // namespace host::autoplay
